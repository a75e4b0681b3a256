// Splitting tossed text into lines: CR ends a line, 79 characters wrap at the last blank past half.
#include "echomail/toss_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace echo {
namespace {

using Lines = std::vector<std::string>;
using namespace std::string_literals;

// The CR stays with the line it ends.
TEST(SplitTossedText, CrEndsTheLineAndTheLfStartsTheNext) {
  EXPECT_EQ(SplitTossedText("one\r\ntwo\r"), (Lines{"one\r", "\ntwo\r"}));
}

// The first 79 characters are 59 a, the blank and 19 b. The blank at 60 is past half, so it is
// dropped and the 19 b are carried over, to be joined by the other 21 and the CR.
TEST(SplitTossedText, LongLineWrapsAtItsLastBlankPastHalf) {
  std::string text = std::string(59, 'a') + " " + std::string(40, 'b') + "\r";
  EXPECT_EQ(SplitTossedText(text), (Lines{std::string(59, 'a'), std::string(40, 'b') + "\r"}));
}

// The blank is character 20 of 79, so the line is cut at the full width and keeps it.
TEST(SplitTossedText, BlankInTheFirstHalfDoesNotWrap) {
  std::string text = std::string(19, 'a') + " " + std::string(59, 'b') + "XYZ\r";
  EXPECT_EQ(SplitTossedText(text), (Lines{std::string(19, 'a') + " " + std::string(59, 'b'), "XYZ\r"}));
}

// Text that ends without a CR is wrapped too: the blank is character 6 of 11, past half. In the
// long case 8 b are carried when the line reaches 79 and the remaining 12 join them.
TEST(SplitTossedText, WordsCarriedFromTheLastLineAreKept) {
  EXPECT_EQ(SplitTossedText("hello world"), (Lines{"hello", "world"}));
  std::string text = std::string(70, 'a') + " " + std::string(20, 'b');
  EXPECT_EQ(SplitTossedText(text), (Lines{std::string(70, 'a'), std::string(8, 'b') + std::string(12, 'b')}));
}

// A NUL left over at the end makes no line, but one in front of more text is kept as part of it.
TEST(SplitTossedText, TrailingNulCarryIsNotALine) {
  EXPECT_EQ(SplitTossedText("last line \0"s), (Lines{"last line"}));
  EXPECT_EQ(SplitTossedText("one\r\0"s), (Lines{"one\r"}));
  EXPECT_EQ(SplitTossedText("one\r\0\0\x1A"s), (Lines{"one\r"}));
  EXPECT_EQ(SplitTossedText("one\r\0two\r"s), (Lines{"one\r", "\0two\r"s}));
}

TEST(SplitTossedText, CtrlZEndsTheText) {
  // The literal is split because the hex escape would otherwise take in the b.
  EXPECT_EQ(SplitTossedText("a\r\x1A" "b\r"), (Lines{"a\r"}));
  EXPECT_TRUE(SplitTossedText("").empty());
}

TEST(IsControlLine, SohWithinTheFirstFiveCharacters) {
  EXPECT_TRUE(IsControlLine("\x01PID: X"));
  EXPECT_TRUE(IsControlLine("\n\x01MSGID"));
  EXPECT_TRUE(IsControlLine("abcd\x01"));
  EXPECT_FALSE(IsControlLine("abcde\x01"));
  EXPECT_FALSE(IsControlLine("SEEN-BY: 1/2"));
}

}  // namespace
}  // namespace echo
