// Text helpers of the echomail functions: names, colour codes, line conversion, date texts.
#include "echomail/echo_text.h"

#include <gtest/gtest.h>

#include <string>

namespace echo {
namespace {

using namespace std::string_literals;

TEST(TrimName, RemovesPaddingAndDoubleBlanks) {
  // The s suffix keeps the embedded NULs in the string; without it the text would end at the first
  // one.
  EXPECT_EQ(TrimName("  joe   user \0\0"s), "joe user");
  EXPECT_EQ(TrimName("\0 a\0b \0"s), "a\0b"s);   // NULs inside stay
  EXPECT_EQ(TrimName("   "), "");
}

TEST(UpToNul, StopsAtTheFirstNul) {
  EXPECT_EQ(UpToNul("JOE\0JUNK"s), "JOE");
  EXPECT_EQ(UpToNul("NO NUL"), "NO NUL");
}

// A letter after a blank, hyphen, dot or digit starts a word, which is why r2d2 becomes R2D2.
TEST(ProperCase, CapitalisesWordsButNotAfterApostrophes) {
  EXPECT_EQ(ProperCase("JOHN O'BRIEN-SMITH"), "John O'brien-Smith");
  EXPECT_EQ(ProperCase("mary ann o'neil"), "Mary Ann O'neil");
  EXPECT_EQ(ProperCase("r2d2 x.y"), "R2D2 X.Y");
  EXPECT_EQ(ProperCase(""), "");
}

// The character after the bar need not be a letter: |3 and a bar with byte 5 go as well. A bar
// that ends the text has no code to take with it and stays.
TEST(StripColourCodes, DropsBarAndCodeCharacterOnly) {
  EXPECT_EQ(StripColourCodes("|BHi |yThere|3|x"), "Hi There|x");
  EXPECT_EQ(StripColourCodes("end|"), "end|");
  EXPECT_EQ(StripColourCodes("|\x05" "a"), "a");
}

// The width is 79. Welcome leaves (79 - 7) / 2 = 36 blanks in front, and |BHi counts as two
// characters, so (79 - 2) / 2 rounds down to 38. The padding goes before the code.
TEST(CenterLine, PadsByHalfTheMissingWidthCountingCodesAsInvisible) {
  EXPECT_EQ(CenterLine("Welcome"), std::string(36, ' ') + "Welcome");
  EXPECT_EQ(CenterLine("|BHi"), std::string(38, ' ') + "|BHi");
  std::string wide(79, 'x');
  EXPECT_EQ(CenterLine(wide), wide);
}

struct ConvertCase {
  const char* name;
  std::string in;
  std::uint16_t flags;
  std::string out;
};

// The flags are bit values: 4 is bit 2, 8 is bit 3, 32 is bit 5. Codes are stripped before the
// centring mark is looked for, so 40 finds `#[ at the front of the line, while 8 alone sees |B
// there and leaves the mark as text. Byte 141 is dropped without flags but becomes a star under
// bit 2.
TEST(ConvertLine, AppliesEachBoardFlag) {
  const ConvertCase cases[] = {
      {"plain drops CR LF NUL SOH 141", "\nA\x01" "B\0C\x8D" "D\r"s, 0, "ABCD"},
      {"plain keeps high ascii", "caf\xE9", 0, "caf\xE9"},
      {"bit 2 stars high ascii and 141", "caf\xE9\x8D\x07", 4, "caf***"},
      {"bit 2 keeps CR LF NUL SOH out", "a\r\n\0\x01"s, 4, "a"},
      {"bit 3 centres the marks", "`#[Welcome", 8, std::string(36, ' ') + "Welcome"},
      {"bit 3 centres after byte 2", "\x02Welcome", 8, std::string(36, ' ') + "Welcome"},
      {"bit 3 alone leaves a code in front", "|B`#[Hi", 8, "|B`#[Hi"},
      {"bits 3 and 5 strip then centre", "|B`#[Hi", 40, std::string(38, ' ') + "Hi"},
      {"bit 5 strips codes", "|BHi|yx", 32, "Hix"},
      {"no flag keeps codes and marks", "|B`#[Hi", 0, "|B`#[Hi"},
  };
  for (const ConvertCase& c : cases) EXPECT_EQ(ConvertLine(c.in, c.flags), c.out) << c.name;
}

// The range is that of a signed 16-bit number, so 40000 fails. A failure gives 0, which a caller
// can't tell from a real 0.
TEST(TextToInt, WholeDecimalTextsOnly) {
  EXPECT_EQ(TextToInt("17"), 17);
  EXPECT_EQ(TextToInt("0012"), 12);
  EXPECT_EQ(TextToInt("-5"), -5);
  EXPECT_EQ(TextToInt(""), 0);
  EXPECT_EQ(TextToInt("README"), 0);
  EXPECT_EQ(TextToInt("12a"), 0);
  EXPECT_EQ(TextToInt("32767"), 32767);
  EXPECT_EQ(TextToInt("40000"), 0);
}

// Day and time parts are padded to two digits and two blanks stand before the time: 9 + 2 + 8 =
// 19. The fourth value of the date and of the time does not show.
TEST(FtsDateText, FixedNineteenCharacters) {
  EXPECT_EQ(FtsDateText({1994, 12, 5, 0}, {3, 7, 9, 0}), "05 Dec 94  03:07:09");
  EXPECT_EQ(FtsDateText({2026, 1, 31, 6}, {23, 59, 0, 99}), "31 Jan 26  23:59:00");
}

// The weekday is taken from the fourth date value, 0 for Sun, and not worked out: 5 December 1994
// was a Monday, yet the text says Sun. The day is not padded.
TEST(LogDateText, WeekdayDayMonthYear) {
  EXPECT_EQ(LogDateText({1994, 12, 5, 0}), "Sun 5 Dec 94, D_ECHO");
  EXPECT_EQ(LogDateText({2026, 12, 21, 1}), "Mon 21 Dec 26, D_ECHO");
}

}  // namespace
}  // namespace echo
