// A result carries a value or the DOS error that stood in its way; reading the value of a failed
// one stops a checked build at once instead of handing on an empty value.
#include "platform/result.h"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

TEST(Result, CarriesTheValueOrTheError) {
  Result<std::string> value = std::string("USERS.DAT");
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(value.value(), "USERS.DAT");
  Result<std::string> failed = Status(dos::FileNotFound);
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), dos::FileNotFound);
  EXPECT_EQ(failed.status().error(), dos::FileNotFound);
}

#ifdef DRAVELON_CHECKED_RESULTS
TEST(ResultDeathTest, MisuseStopsACheckedBuild) {
  EXPECT_DEATH(
      {
        Result<std::string> failed = Status(dos::AccessDenied);
        (void)failed.value().size();
      },
      "value\\(\\) read from a failed result \\(DOS error 5\\)");
  EXPECT_DEATH({ Result<int> made = Status(dos::Ok); (void)made; }, "a result made from a success has no value");
}
#endif

}  // namespace
}  // namespace host
