// What a terminal is sent to show the text screen: colours as SGR, CP437 as UTF-8, the cursor.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text_screen.h"

namespace host {

// Pure: builds the bytes, the console sends them. Line mode streams text where it is written
// (the user's screen and scrollback stay); full screen shows the whole text screen on the
// terminal's alternate screen and then sends only the cells that changed.
class TerminalRenderer {
 public:
  enum class Mode { Line, FullScreen };

  Mode CurrentMode() const { return mode_; }
  bool HasOutput() const { return !out_.empty(); }
  std::size_t PendingBytes() const { return out_.size(); }
  std::string TakeOutput();

  // Line mode: a glyph written at an absolute position; the line ended with the cursor now at
  // (column, row); clear to the end of the line from a position in an attribute.
  void LineGlyph(int column, int row, Cell cell);
  void LineNewLine(int column, int row);
  void LineClearToEnd(int column, int row, std::uint8_t attribute);

  void EnterFullScreen();
  void LeaveFullScreen();
  void Render(const TextScreen& screen);   // full screen: the changed cells and the cursor
  void Invalidate();                       // full screen: the next Render draws every cell
  // Full screen on a terminal smaller than the text screen: a one-line notice asking for the
  // full size stands in place of the screen (cut to the width given) until it is large enough;
  // the screen is then drawn whole again.
  void ShowTooSmall(int columns, int rows);
  void ShowScreenAgain();
  bool ShowsNotice() const { return notice_; }

  void ShowCursor(bool visible);
  void Bell() { out_ += '\a'; }
  void Finish();   // plain colours and a visible cursor again (and the main screen)

  // The SGR sequence for a PC attribute: foreground (low nibble), background (bits 4-6), blink (bit 7).
  static std::string AttributeSequence(std::uint8_t attribute);
  // Whether a terminal of this TERM takes these sequences: not unset, not "dumb", one we know.
  static bool Understands(std::string_view term);
  // What a terminal needs to be right again when the program is killed in this state.
  std::string EmergencyReset() const;

 private:
  struct Position {
    int column = 0, row = 0;   // 0: not known
    bool operator==(const Position&) const = default;
  };

  void SetAttribute(std::uint8_t attribute);
  void LineMoveTo(int column, int row);
  void PutGlyph(std::uint8_t character);

  Mode mode_ = Mode::Line;
  bool notice_ = false;                     // the too-small notice stands in place of the screen
  Position noticeSize_{};
  std::string out_;
  std::optional<std::uint8_t> attribute_;   // what the terminal draws in now; none: not known
  bool coloured_ = false;                   // an SGR was ever sent
  std::optional<bool> cursorVisible_ = true;   // a terminal starts with its cursor shown
  Position line_{1, 1};                     // line mode: the terminal's cursor in screen positions
  Position savedLine_{};                    // line mode position while the alternate screen is shown
  Position cursor_{};                       // full screen: the terminal's cursor
  std::array<std::array<std::optional<Cell>, TextScreen::Columns>, TextScreen::Rows> shown_{};
};

}  // namespace host
