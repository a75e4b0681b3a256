// What a command (a mail processor) writes, shown as the program's own text: each byte a CP437
// glyph of the console, so that no control byte or escape sequence that a stranger put in a
// packet (an area tag, a file name) reaches the terminal or the transcript. A line feed ends the
// line, a carriage return before it is dropped, a tab moves to the next column of eight.
#pragma once

#include <string_view>

namespace host {

void ShowCommandText(std::string_view bytes);

}  // namespace host
