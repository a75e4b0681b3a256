// d_echo's line-mode console output: coloured text and lines, rewriting the current row in place.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/console.h"

namespace echo {

void SetTextColour(std::uint8_t colour);
void SetBackgroundColour(std::uint8_t colour);
void Write(std::string_view text);                  // no line end
using host::console::WriteLine;                    // text, then a line end
void WriteIn(std::uint8_t colour, std::string_view text);      // colour, text, no line end
void WriteLineIn(std::uint8_t colour, std::string_view text);  // colour, text, line end
void ToLineStart();                                  // column 1 of the current row
void ClearToLineEnd();

}  // namespace echo
