// The PC text console on the host: a virtual 80 x 25 screen shown on a terminal, or a plain transcript.
//
// Every write goes into the virtual screen (host::TextScreen), which is the text screen memory of
// the programs. How it reaches standard output depends on where that goes:
//  - a terminal, line mode (the start): text is streamed as it is written, with colours (SGR, the
//    16 colours, blink for attributes with bit 7) and CP437 glyphs as UTF-8; a return to column 1
//    is CR, ClearToEndOfLine is EL, NewLine is CR LF. The user's screen and scrollback stay.
//  - a terminal, full screen (between EnterAlternateScreen and LeaveAlternateScreen): the virtual
//    screen is shown whole on the terminal's alternate screen; Flush sends only the changed cells.
//  - a terminal smaller than 80 x 25, full screen: a one-line notice asking for 80 x 25 stands in
//    place of the screen until the terminal is large enough; the program goes on meanwhile.
//  - not a terminal, or TERM unset, "dumb" or of no family the renderer knows: a plain UTF-8
//    transcript without escape sequences, each row of text once as it stood when it was finished
//    (host::Transcript says when that is); colours, frames, clears and what a window's restore
//    puts back are left out.
// Output is flushed before every key wait, every wait and at Stop.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/key_decoder.h"
#include "platform/text_screen.h"

namespace host::console {

struct TerminalSize {
  int columns = 0, rows = 0;   // 0 x 0: not known
};

struct Options {
  bool terminalOutput = false;   // render for a terminal (true) or write a transcript (false)
  bool terminalInput = false;    // keys from a raw terminal (CR Enter, LF Ctrl+J) or a script
  std::function<void(std::string_view)> output;   // where the bytes go; standard output when empty
  std::optional<std::string> input;               // scripted keys instead of standard input
  std::function<TerminalSize()> terminalSize;     // standard output's when empty
};

// Looks at standard input and output and arranges that the terminal is put right on every way
// out (normal end, run-time failure, SIGINT, SIGTERM, SIGHUP: then status 128 + signal). A
// terminal keyboard goes into raw mode when the first key is looked for, so a program that
// reads no keys (and the commands it runs) leaves the terminal as it was. A standard stream
// that is closed is first opened on /dev/null, so that no board file takes its place.
// A program's run names itself: off a terminal, the transcript then opens with a line naming the
// program, its command words, the date and time and the board's home, and Stop(errorlevel)
// closes it with the errorlevel and the time the run took.
void Start(std::string_view programName = {});
void Start(const Options& options);   // for tests
void Stop();                          // flushes, leaves the alternate screen, restores the terminal
void Stop(int errorlevel);            // the same at the end of a run
bool OutputIsTerminal();

const TextScreen& Screen();

// Text output at the cursor, in the current attribute. Bytes are CP437 glyphs: no byte is a
// control code here; lines are ended with NewLine.
void Write(std::string_view glyphs);
void NewLine();
inline void WriteLine(std::string_view glyphs = {}) {
  Write(glyphs);
  NewLine();
}
void GotoXY(int x, int y);     // inside the active window
int WhereX();
int WhereY();
void SetWindow(Rect window);   // absolute; the cursor goes to the window's top left
Rect Window();
void ClearWindow();
void ClearToEndOfLine();

std::uint8_t Attribute();
void SetAttribute(std::uint8_t attribute);
// Foreground 0-15, 16 and above blinking (value mod 16); background value mod 8.
void SetForeground(std::uint8_t colour);
void SetBackground(std::uint8_t colour);

// The row at the cursor is one finished item of a list that the next item will overwrite: a
// transcript writes it now, as it stands. On a terminal nothing happens.
void FinishRow();

// The row at the cursor goes into a brief transcript (DRAVELON_TRANSCRIPT=brief) too, when it
// goes out: a function's counts. A brief transcript otherwise keeps, of the screen, only the
// finished items of a list (FinishRow) that the test set here does not call idle (a board's row
// with "(None)": nothing happened there), and the failures reported on standard error.
void KeepRow();
// A line of the program's own for a full transcript only, not on the screen (what a sharing retry
// that succeeded waited for); the rows finished before it go out first.
void TranscriptNote(std::string_view glyphs);
void SetIdleRow(std::function<bool(std::string_view glyphs)> idle);
bool BriefTranscript();

// Direct access to the text screen memory: absolute cells, the cursor does not move, nothing
// goes to the transcript.
Cell ReadCell(int column, int row);
void WriteCell(int column, int row, Cell cell);

void SetCursorShape(std::uint8_t startLine, std::uint8_t endLine);
void EnterAlternateScreen();
void LeaveAlternateScreen();
void Flush();

// Keys. KeyPressed does not wait. ReadKey waits for a key; it returns nothing once the input has
// ended (every reader then takes its way out). Scripted keys are all waiting from the start, as
// keys typed ahead are.
bool KeyPressed();
std::optional<Key> ReadKey();
bool InputEnded();

// Waits that only give a person time to read, and the speaker: only when output is a terminal.
void UiWait(int milliseconds);
void Tone(int hertz, int milliseconds);

}  // namespace host::console
