// The PC character set: every CP437 byte as the Unicode character it shows, written as UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace host::cp437 {

// The glyph the PC shows for a byte: 0x00 blank, 0x01-0x1F and 0x7F the PC symbols, the rest
// of the upper half the usual table.
char32_t ToUnicode(std::uint8_t byte);

// The CP437 byte that shows a Unicode character, when there is one (0x00 is never returned).
std::optional<std::uint8_t> FromUnicode(char32_t character);

void AppendUtf8(std::string& out, char32_t character);
inline void AppendGlyph(std::string& out, std::uint8_t byte) { AppendUtf8(out, ToUnicode(byte)); }

}  // namespace host::cp437
