// Day numbers of MM/DD/YY dates: days since 1 January 1985, used to age one-time callers.
#pragma once

#include <cstdint>
#include <string_view>

namespace dvu {

// Two-digit years 85 to 99 are 1985 to 1999, 00 to 84 are 2000 to 2084. A date before 1985, or
// one whose year characters start with no number, is day 0. Month and day are taken from
// characters 1-2 and 4-5 as their leading numbers (0 when there is none).
std::int32_t DayNumber(std::string_view date);

}  // namespace dvu
