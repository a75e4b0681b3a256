// Day numbers of MM/DD/YY dates: days from 1 January 1985, two-digit years read in a window.
#include <gtest/gtest.h>

#include "utilities/users/day_number.h"

namespace {

TEST(DayNumber_CountsDaysFrom1985WithLeapYears, Table) {
  struct Case { const char* date; std::int32_t day; };
  const Case cases[] = {
      {"01/01/85", 0},    {"12/31/85", 364},  {"01/01/86", 365},  {"03/01/88", 1155},
      {"02/29/88", 1154}, {"01/10/94", 3296}, {"12/31/99", 5477},
      // 00 to 84 are this century; 2000 is a leap year, 2100 would not be.
      {"01/01/00", 5478}, {"03/01/00", 5538}, {"12/21/26", 15329}, {"12/31/84", 36524},
  };
  for (const Case& c : cases) EXPECT_EQ(dvu::DayNumber(c.date), c.day) << c.date;
}

TEST(DayNumber_DayZeroForYearsWithoutDigitsOrBefore1985, Table) {
  for (const char* date : {"", "01/02", "01/02/", "01/02/xx", "01/02/ 9", "ab/cd/ef", "01/02/-1"}) {
    EXPECT_EQ(dvu::DayNumber(date), 0) << '"' << date << '"';
  }
}

TEST(DayNumber_ReadsLeadingNumbersOfMonthAndDay, Table) {
  struct Case { const char* date; std::int32_t day; };
  const Case cases[] = {
      {"3x/05/85", 63},       // "3x" reads as month 3
      {"03/5x/85", 63},       // "5x" reads as day 5
      {"1/2/94", 0},          // too short: no year characters
      {"13/01/85", 365},      // months beyond 12 have no days
      {"00/01/85", 0},        // month 0 adds nothing
      {"01/00/85", -1},       // day 0 is the day before the first
      {"01-02-94", 3288},     // separators are not looked at
  };
  for (const Case& c : cases) EXPECT_EQ(dvu::DayNumber(c.date), c.day) << c.date;
}

}  // namespace
