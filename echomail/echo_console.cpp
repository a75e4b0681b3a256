// d_echo's line-mode console output through the host console; d_echo never clears the screen.
#include "echomail/echo_console.h"

#include "platform/console.h"

namespace echo {

void SetTextColour(std::uint8_t colour) { host::console::SetForeground(colour); }
void SetBackgroundColour(std::uint8_t colour) { host::console::SetBackground(colour); }
void Write(std::string_view text) { host::console::Write(text); }

void WriteIn(std::uint8_t colour, std::string_view text) {
  SetTextColour(colour);
  Write(text);
}

void WriteLineIn(std::uint8_t colour, std::string_view text) {
  SetTextColour(colour);
  WriteLine(text);
}

void ToLineStart() { host::console::GotoXY(1, host::console::WhereY()); }
void ClearToLineEnd() { host::console::ClearToEndOfLine(); }

}  // namespace echo
