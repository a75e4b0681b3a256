// Upper case as the command words, DOS names and base names take it: a to z, every other byte kept.
#include "platform/ascii_case.h"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

TEST(UpperAsciiText, ChangesOnlyAsciiLetters) {
  EXPECT_EQ(UpperAsciiText(std::string("fsort:dd -b \x84\xE1{z}`@", 19)), std::string("FSORT:DD -B \x84\xE1{Z}`@", 19));
}

}  // namespace
}  // namespace host
