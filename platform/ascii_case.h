// Letter case as DOS names and the board's keywords know it: a to z only, every other byte kept.
#pragma once

#include <string>
#include <string_view>

namespace host {

constexpr char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string UpperAsciiText(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperAscii(c);
  return upper;
}

}  // namespace host
