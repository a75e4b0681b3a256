// d_echo's sharing retry reports as they show on the screen (the give-up report ends the
// program, so the end-to-end tests show it).
#include "echomail/sharing_retry.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"

namespace echo {
namespace {

// A console whose output is a terminal stream, so rewrites of a line stay visible.
class TerminalCapture {
 public:
  TerminalCapture() {
    host::console::Options options;
    options.terminalOutput = true;
    options.output = [this](std::string_view bytes) { stream += bytes; };
    host::console::Start(options);
  }
  ~TerminalCapture() { host::console::Stop(); }
  std::string stream;
};

std::string RowText(int row) {
  std::string text;
  for (int column = 1; column <= 80; ++column) text.push_back(static_cast<char>(host::console::Screen().At(column, row).character));
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(SharingRetryReports, RetryLineIsRewrittenBelowAndClearedWithTheCursorAndColourBack) {
  TerminalCapture capture;
  host::console::SetForeground(3);
  host::console::Write("Board 1");
  bbs::ExclusiveOpen how = SharingRetryReports();
  for (int i = 1; i <= 3; ++i) {
    how.retrying(i);
    EXPECT_EQ(RowText(2), "File sharing error.  Retrying: " + std::to_string(i));
    EXPECT_EQ(host::console::Attribute() & 0x0F, 14);
  }
  how.retried(false);
  EXPECT_EQ(RowText(1), "Board 1");
  EXPECT_EQ(RowText(2), "");
  EXPECT_EQ(host::console::WhereX(), 8);
  EXPECT_EQ(host::console::WhereY(), 1);
  EXPECT_EQ(host::console::Attribute() & 0x0F, 3);
}

TEST(SharingRetryReports, AConflictThatStaysLeavesTheCursorOnTheClearedRow) {
  TerminalCapture capture;
  host::console::Write("Tossing");
  bbs::ExclusiveOpen how = SharingRetryReports();
  for (int i = 1; i <= 9; ++i) how.retrying(i);
  EXPECT_EQ(RowText(2), "File sharing error.  Retrying: 9");
  how.retried(true);
  EXPECT_EQ(RowText(1), "Tossing");
  EXPECT_EQ(RowText(2), "");
  EXPECT_EQ(host::console::WhereX(), 1);
  EXPECT_EQ(host::console::WhereY(), 2);
}

}  // namespace
}  // namespace echo
