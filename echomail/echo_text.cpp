// Text helpers of the echomail functions: numbers, colour codes, line conversion, names and dates.
#include "echomail/echo_text.h"

#include <algorithm>

#include "common/pipe_codes.h"
#include "echomail/echo_records.h"
#include "platform/ascii_case.h"

namespace echo {
namespace {

constexpr std::string_view MonthNames = "JanFebMarAprMayJunJulAugSepOctNovDec";
constexpr std::string_view WeekdayNames = "SunMonTueWedThuFriSat";
constexpr std::size_t MaxString = 255;   // a line is a length-prefixed string

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
char ToLower(char c) { return IsUpper(c) ? static_cast<char>(c + 32) : c; }

// 5 becomes 05; two digits or more stay as they are.
std::string AtLeastTwoDigits(int value) {
  std::string text = std::to_string(value);
  return text.size() < 2 ? "0" + text : text;
}

std::string_view MonthName(int month) {
  // Checked before the subtraction below, which for month 0 would wrap to a huge offset. Month 3
  // starts at offset 6 and gives Mar.
  if (month < 1 || month > 12) return "???";
  return MonthNames.substr(static_cast<std::size_t>(month - 1) * 3, 3);
}

}  // namespace

std::int16_t TextToInt(std::string_view text) {
  if (text.empty()) return 0;
  bool negative = false;
  std::size_t i = 0;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return 0;
  std::int32_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
    // Tested after each digit, so value never exceeds 327689 and cannot overflow however long the
    // text is. 32768 passes here because -32768 is valid; the test after the sign rejects it when
    // positive.
    if (value > 32768) return 0;
  }
  if (negative) value = -value;
  if (value > 32767) return 0;
  return static_cast<std::int16_t>(value);
}

std::string StripColourCodes(std::string_view text) { return bbs::StripPipeCodes(text); }

std::string CenterLine(std::string_view text) {
  std::size_t visible = text.size() - 2 * bbs::PipeCodeCount(text);
  std::string result(text);
  // The condition keeps the unsigned subtraction from wrapping. 19 visible characters get (79 -
  // 19) / 2 = 30 blanks, 78 get none.
  if (visible < 79) result.insert(0, (79 - visible) / 2, ' ');
  if (result.size() > MaxString) result.resize(MaxString);
  return result;
}

std::string ConvertLine(std::string_view text, std::uint16_t boardFlags) {
  std::string line(text);
  if (boardFlags & boardflag::StripCodes) line = StripColourCodes(line);
  // Has to run before the byte loop, which under StarHighAscii would turn the \x02 mark into "*".
  // The mark is cut off only when Centre is set.
  if (boardFlags & boardflag::Centre) {
    if (line.size() >= 3 && line.compare(0, 3, "`#[") == 0) {
      line = CenterLine(std::string_view(line).substr(3));
    } else if (!line.empty() && line[0] == '\x02') {
      line = CenterLine(std::string_view(line).substr(1));
    }
  }
  std::string result;
  result.reserve(line.size());
  for (char ch : line) {
    auto c = static_cast<std::uint8_t>(ch);
    // Bytes 0, 1, 10 and 13 are exempt so that the next line can drop them. Byte 141 is dropped
    // only without this flag; with it, it has already become "*".
    if ((boardFlags & boardflag::StarHighAscii) && c != 0 && c != 1 && c != 10 && c != 13 && (c < 32 || c > 126)) c = '*';
    if (c == 0 || c == 1 || c == 10 || c == 13 || c == 141) continue;
    result += static_cast<char>(c);
  }
  return result;
}

std::string ProperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = ToLower(c);
  for (std::size_t i = 1; i < result.size(); ++i) {
    char before = result[i - 1];
    // The character before may already have been raised by this loop, so both cases count as
    // letters. A digit does not continue a word: 3RD becomes 3Rd.
    bool wordPart = IsUpper(before) || IsLower(before) || before == '\'';
    if (!wordPart) result[i] = host::UpperAscii(result[i]);
  }
  if (!result.empty()) result[0] = host::UpperAscii(result[0]);
  return result;
}

std::string TrimName(std::string_view text) {
  auto padding = [](char c) { return c == '\0' || c == ' '; };
  while (!text.empty() && padding(text.front())) text.remove_prefix(1);
  while (!text.empty() && padding(text.back())) text.remove_suffix(1);
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    // Only blanks are made single; a NUL between other characters stays in the name.
    if (c == ' ' && !result.empty() && result.back() == ' ') continue;
    result += c;
  }
  return result;
}

std::string_view UpToNul(std::string_view field) {
  std::size_t end = field.find('\0');
  // The result is a view into the caller's bytes and lives no longer than they do. A field filled
  // to its end without a NUL is returned whole.
  return end == std::string_view::npos ? field : field.substr(0, end);
}

std::string FtsDateText(const host::DosDate& date, const host::DosTime& time) {
  // The last two digits are used, 1994 giving 94, so the year must have at least two.
  std::string year = std::to_string(date.year);
  return AtLeastTwoDigits(date.day) + " " + std::string(MonthName(date.month)) + " " + year.substr(year.size() - 2) +
         "  " + ClockText(time);
}

std::string LogDateText(const host::DosDate& date) {
  std::string_view weekday = "???";
  if (date.weekday >= 0 && date.weekday <= 6) weekday = WeekdayNames.substr(static_cast<std::size_t>(date.weekday) * 3, 3);
  std::string year = std::to_string(date.year);
  return std::string(weekday) + " " + std::to_string(date.day) + " " + std::string(MonthName(date.month)) + " " +
         year.substr(2, 2) + ", D_ECHO";
}

std::string ClockText(const host::DosTime& time) {
  return AtLeastTwoDigits(time.hour) + ":" + AtLeastTwoDigits(time.minute) + ":" + AtLeastTwoDigits(time.second);
}

}  // namespace echo
