// Oneliners shown in colour: "|" and the code after it select the foreground and are not shown.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace dvu {

// The colour a pipe code selects: k..w 0-7, K..W 8-15, a digit or a byte 0-9 from the board's
// table (15 7 7 15 15 15 112 7 143 7); nothing for any other character.
std::optional<std::uint8_t> PipeCodeColour(char code);

// Writes the text at the cursor, colours taken from its pipe codes; every other byte is a glyph.
void WritePipeCoded(std::string_view text);

}  // namespace dvu
