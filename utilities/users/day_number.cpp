// Day numbers of MM/DD/YY dates, counted from 1 January 1985.
#include "utilities/users/day_number.h"

#include "utilities/shell/console_library.h"

namespace dvu {
namespace {

// Turns a date text into a day count by adding up whole years from 1985, the full months of the
// date's own year, and the days before it in its month. DayNumber cuts the text with Part, insists
// on a numeric year, and gets leap days through MonthLength and IsLeapYear.
bool IsLeapYear(std::int32_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Characters first..first+1 (1-based) of the date, as far as it reaches.
std::string_view Part(std::string_view date, std::size_t first) {
  // Without this test substr would throw for a date that ends well before the wanted part.
  if (date.size() < first) return {};
  return date.substr(first - 1, 2);
}

bool StartsWithNumber(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

// "312831303130313130313031": months beyond 12 have no days.
std::int32_t MonthLength(std::int32_t month, std::int32_t year) {
  static constexpr std::int32_t lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return lengths[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

}  // namespace

std::int32_t DayNumber(std::string_view date) {
  const std::string_view yearText = Part(date, 7);
  if (!StartsWithNumber(yearText)) return 0;
  const std::int32_t twoDigits = TextToLong(yearText);
  // A signed year such as "-5" becomes 1895 here and is turned away by the next line.
  const std::int32_t year = twoDigits >= 85 ? 1900 + twoDigits : (twoDigits >= 0 ? 2000 + twoDigits : 1900 + twoDigits);
  if (year < 1985) return 0;
  const std::int32_t month = TextToLong(Part(date, 1));
  const std::int32_t day = TextToLong(Part(date, 4));

  std::int32_t days = 0;
  for (std::int32_t y = 1985; y < year; ++y) days += IsLeapYear(y) ? 366 : 365;
  for (std::int32_t m = 1; m < month && m <= 12; ++m) days += MonthLength(m, year);
  // "03/01/88" gives 1095 for three years, 31 + 29 for the months, and 1 - 1: 1155. "01/01/85"
  // gives 0, the same as an unusable date.
  return days + day - 1;
}

}  // namespace dvu
