// Numbers as every program writes them: decimal digits, a minus sign for a negative value, no
// leading zeros or blanks.
#pragma once

#include <cstdint>
#include <string>

namespace bbs {

inline std::string LongToText(std::int32_t value) { return std::to_string(value); }

}  // namespace bbs
