/*
 * Checks the exact text of the opening and closing lines of a run against fixed times, words and
 * exit codes.
 */
#include "platform/run_lines.h"

#include <gtest/gtest.h>

namespace {

TEST(RunLines, NameTheProgramItsWordsTheTimeAndTheBoardAndHowItEnded) {
  EXPECT_EQ(host::RunOpeningLine("dvu", {"MAINT", "-B"}, {2026, 12, 1, 2}, {3, 5, 9, 99}, "/srv/bbs"),
            "dvu MAINT -B - 2026-12-01 03:05:09 - board /srv/bbs");
  EXPECT_EQ(host::RunOpeningLine("torvanic", {}, {2027, 1, 31, 0}, {23, 59, 0, 0}, "/tmp"),
            "torvanic - 2027-01-31 23:59:00 - board /tmp");
  EXPECT_EQ(host::RunClosingLine("d_echo", {"ALL"}, 1, 2449), "d_echo ALL - errorlevel 1 - 2.4 s");
  // The time is rounded to a tenth of a second, not cut: 61960 ms is 61.96 s and prints as 62.0,
  // while 2449 ms prints as 2.4.
  EXPECT_EQ(host::RunClosingLine("dvu", {}, 0, 61960), "dvu - errorlevel 0 - 62.0 s");
}

}  // namespace
