// A function's windows: its reports, and the screen put back on every way out.
#include "utilities/shell/function_window.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/failure.h"
#include "utilities/shell/console_library.h"

namespace dvu {
namespace {

namespace console = host::console;

// Lays known text on a 25 by 80 screen, opens function windows over it and compares the characters
// before and after each window ends. The windows end in three ways: after an error report, by an
// exception, and after a summary. One console session serves them all, so each comparison also
// relies on the earlier windows having been undone. Colours are not compared.
std::string ScreenText() {
  std::string text;
  for (int row = 1; row <= 25; ++row) {
    // Rows follow each other without a break: column 3 of row 2 is at index 80 + 2 = 82.
    for (int column = 1; column <= 80; ++column) text.push_back(static_cast<char>(console::Screen().At(column, row).character));
  }
  return text;
}

TEST(FunctionWindow, ReportsWithTheKeywordAndPutsTheScreenBackOnEveryWayOut) {
  std::string transcript;
  console::Options options;
  options.output = [&transcript](std::string_view bytes) { transcript += bytes; };
  options.input = "";
  console::Start(options);
  // The row number makes the rows differ, so text put back on the wrong row fails the comparison.
  for (int row = 1; row <= 25; ++row) WriteColouredAt(1, row, "underneath " + std::to_string(row));
  const std::string before = ScreenText();

  {
    FunctionWindow window("DELEMAIL", StatusWindow);
    EXPECT_EQ(console::Window(), (host::Rect{2, 6, 79, 7}));
    EXPECT_EQ(console::Attribute(), 0x07);
    window.ReportOpenError("USERS.IDX", "USERS.IDX", host::dos::FileNotFound);
  }
  EXPECT_EQ(ScreenText(), before) << "an early end";

  // Unwinding destroys the window before the exception is caught, so the comparison below sees the
  // screen after its destructor.
  EXPECT_THROW(
      {
        FunctionWindow window("TOP", StatusWindow);
        window.OpenList({1, 9, 80, 24});
        WriteLine("half drawn");
        host::Fail(101);   // a run-time failure passing through on its way to the end
      },
      host::RunTimeFailure);
  EXPECT_EQ(ScreenText(), before) << "a failure: the list and the status window both closed";

  {
    FunctionWindow window("ONETIME", UserFileWindow);
    window.Summary("* 3 user(s) deleted.");
  }
  EXPECT_EQ(ScreenText(), before);
  console::Stop();
  EXPECT_NE(transcript.find("DELEMAIL: Error opening USERS.IDX\nPausing [5]\n"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("ONETIME: * 3 user(s) deleted.\nPausing [4]\n"), std::string::npos) << transcript;
}

}  // namespace
}  // namespace dvu
