// The termination report on a terminal: the user's screen comes back before the two lines.
#include "utilities/shell/start_up.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "utilities/shell/console_library.h"

namespace dvu {
namespace {

// Captures what a terminal console emits and checks the order of bytes in the run-time failure
// report. With a saved user screen, the sequence that leaves the alternate screen must precede
// both report lines; without one it must be absent. Each test takes the set-up output away first,
// so its searches concern the report.
constexpr const char* LeaveAlternate = "\x1b[?1049l";

class TerminalOutput {
 public:
  TerminalOutput() {
    host::console::Options options;
    options.terminalOutput = true;
    // The callback holds this object's address, so the object must stay in place until the console
    // stops.
    options.output = [this](std::string_view bytes) { bytes_ += bytes; };
    host::console::Start(options);
  }
  ~TerminalOutput() { host::console::Stop(); }
  std::string Take() {
    // Output still held by the console has to reach the callback before the bytes are handed over.
    host::console::Flush();
    return std::move(bytes_);
  }

 private:
  std::string bytes_;
};

TEST(ReportRunTimeFailure, LeavesTheAlternateScreenBeforeTheTwoLines) {
  TerminalOutput terminal;
  WriteLine("banner");
  SaveUserScreen();
  OpenWindow(2, {1, 5, 80, 8}, {7, 0}, Frame::Single);
  WriteColoured("NAMEFIX: Sorting users...");
  terminal.Take();
  EXPECT_EQ(ReportRunTimeFailure(101), 1);
  const std::string bytes = terminal.Take();
  const auto leave = bytes.find(LeaveAlternate);
  const auto report = bytes.find("Dravelon Utilities - Critical Runtime Error (#101)");
  // A missing text gives npos, the largest value, which would let the order check below pass when
  // the report is absent.
  ASSERT_NE(leave, std::string::npos) << bytes;
  ASSERT_NE(report, std::string::npos) << bytes;
  EXPECT_LT(leave, report);
  EXPECT_LT(report, bytes.find("Exiting with errorlevel 1."));
}

TEST(ReportRunTimeFailure, BeforeTheScreenIsSavedItOnlyWritesTheLines) {
  TerminalOutput terminal;
  WriteLine("banner");
  terminal.Take();
  // SaveUserScreen has not been called here, which is the difference from the test above.
  EXPECT_EQ(ReportRunTimeFailure(100), 1);
  const std::string bytes = terminal.Take();
  EXPECT_EQ(bytes.find(LeaveAlternate), std::string::npos);
  EXPECT_NE(bytes.find("Dravelon Utilities - Critical Runtime Error (#100)"), std::string::npos);
}

}  // namespace
}  // namespace dvu
