// Pipe colour codes in the board's texts: "|" and one code character (the bytes 0 to 9, the
// digits, "kbgcrmywKBGCRMYW") select a colour and are not shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bbs {

inline constexpr std::string_view PipeCodeLetters = "kbgcrmywKBGCRMYW";

bool IsPipeCode(std::uint8_t character);
// True when a code starts at text[i]: a "|" with a code character after it.
bool PipeCodeAt(std::string_view text, std::size_t i);
// The text without its codes; a "|" that no code character follows is kept.
std::string StripPipeCodes(std::string_view text);
// The number of codes StripPipeCodes removes.
std::size_t PipeCodeCount(std::string_view text);

}  // namespace bbs
