// The console as a plain transcript (cron, a pipe, a file): lines of UTF-8 text, no escape sequences.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/text_screen.h"

namespace host {

// Keeps the text that writes put on each row of the screen and hands a row on once it is
// finished, as it stands then:
//  - a row the program ends (NewLine, a wrap) goes out at once, an empty one too;
//  - a row the program marks as one finished item of a list (FinishRow) goes out at once;
//  - any other row, such as a counter or a table redrawn in place, goes out when it leaves the
//    screen: cleared, scrolled away, overwritten by cells (a window closed), or at Finish.
// A row that goes out brings out first the unsent rows above it (a line the program moved on
// from), so that the transcript reads in the screen's order.
// A row goes out once for each time it was written; what cell writes put on the screen (frames,
// a window's restore) is never text, and colours are dropped. A row is given from the left edge
// of the window it was written in; trailing blanks are dropped.
class Transcript {
 public:
  explicit Transcript(std::function<void(std::string_view)> sink) : sink_(std::move(sink)) {}

  // Positions are absolute columns and rows of the screen, 1-based; windowLeft is the left edge
  // of the window the glyph was written in.
  void Glyph(int column, int row, int windowLeft, std::uint8_t character);
  void ClearToEnd(int column, int lastColumn, int row);   // part of rewriting the row in place
  void EndLine(int row);
  void FinishRow(int row);
  void Leave(Rect area);        // the area is cleared or overwritten: its unsent rows go out
  void Overwrite(int column, int row);
  void Scroll(Rect window);     // the window's top row leaves, the rows below move up
  void Finish();                // the end of the run: every unsent row goes out, top to bottom

  // A line of the program's own (the run's opening and closing lines), not from the screen.
  void Note(std::string_view text);

  // The brief form (DRAVELON_TRANSCRIPT=brief), for a cron log: of the screen's rows only those
  // marked kept (Keep: a function's counts) and the finished items of a list (FinishRow: one row
  // per board and step) that the program does not call idle (a board with "(None)") go out; the failures come
  // from Failure. The opening line waits for the first line that goes out, so that a run that
  // did nothing and failed nothing gives one line in all (Closing's oneLine).
  void SetBrief(std::function<bool(std::string_view glyphs)> idle);
  bool Brief() const { return brief_; }
  void Keep(int row);
  void Opening(std::string_view line);
  void Closing(std::string_view line, std::string_view oneLine);
  // A failure reported on standard error: in the brief form the opening line goes out first, and
  // the report itself when standard error does not go to the same log (copy).
  void Failure(std::string_view line, bool copy);
  // True while the opening line of a brief transcript has not gone out.
  bool OpeningPending() const { return !pending_.empty(); }

 private:
  struct Text {
    std::uint8_t character = 0;   // 0: nothing written here
    bool unsent = false;
  };
  struct Row {
    std::array<Text, TextScreen::Columns> cells{};
    int left = TextScreen::Columns + 1;   // the left edge of the window of its text
    bool keep = false;                    // goes into a brief transcript too
    bool unsent = false;                  // some cell's text has not gone out
    bool Unsent() const { return unsent; }
    void RecountUnsent();
  };

  Row* At(int row);
  void SendAbove(int row);
  void Send(Row& row, bool evenEmpty, bool finishedItem = false);
  void Emit(std::string text);
  void EmitPending();

  std::function<void(std::string_view)> sink_;
  std::array<Row, TextScreen::Rows> rows_{};
  bool brief_ = false;
  std::function<bool(std::string_view)> idle_;   // CP437 text of a finished item that did nothing
  std::string pending_;   // the opening line of a brief transcript, until something goes out
};

}  // namespace host
