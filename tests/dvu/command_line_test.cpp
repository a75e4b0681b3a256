// The command line: reports of options and words in their order, what runs, and the sort
// selection that lives for the whole run.
#include "utilities/shell/command_line.h"

#include <gtest/gtest.h>

#include "utilities/shell/dvu_state.h"
#include "tests/dvu/program_state_fixture.h"
#include "tests/dvu/shell_test_console.h"

namespace dvu {
namespace {

using testing::SetCommandLine;
using testing::VirtualConsole;

class CommandLine : public testing::ProgramStateTest {};

TEST_F(CommandLine, ReportsEachBadWordInOrderAndRunsNothing) {
  VirtualConsole console("k");
  // Words are reported in upper case, and the valid functions onetime and Fsort:dd get no line of
  // their own. A lone slash is reported as an option, not as a function.
  SetCommandLine({"-x", "onetime", "/bios", "foo", "/", "Fsort:dd"});
  State().fsortSelection = "na";
  EXPECT_FALSE(ParseCommandLine());
  // The report is compared as one block, so the order of the lines and the blanks in them count as
  // well as the words.
  const std::string expected =
      "Parsing command line ...\n"
      "  * INVALID OPTION \"-X\"\n"
      "  * Direct screen writes off\n"
      "  * INVALID FUNTION \"FOO\"\n"
      "  * INVALID OPTION \"/\"\n"
      "\n"
      "An invalid option or function was specified on the command line.\n"
      "DVU will load the normally.  If you need more help, select the\n"
      "\"Command Line Parameters\" option.\n";
  EXPECT_TRUE(console.Shows(expected)) << console.transcript;
  // One bad word holds back the whole run, including the functions that were valid.
  EXPECT_FALSE(console.Shows("Executing utilities."));
}

TEST_F(CommandLine, OptionsAloneRunNothingAndFunctionsRun) {
  {
    // The inner block ends this console before the next one is made.
    VirtualConsole console;
    SetCommandLine({"-b"});
    // False here does not mean a bad line: "Executing utilities." is still shown, but no function
    // was named. The single letter b gives the same report as bios does in the test above.
    EXPECT_FALSE(ParseCommandLine());
    EXPECT_TRUE(console.Shows("  * Direct screen writes off\nExecuting utilities.\n")) << console.transcript;
  }
  VirtualConsole console("ab");
  // Both words ask for the same help, which must appear a single time.
  SetCommandLine({"help", "?"});
  EXPECT_TRUE(ParseCommandLine());
  EXPECT_TRUE(console.Shows("Executing utilities.\n"));
  EXPECT_TRUE(console.Shows("DVU command line parameter help -\n"));
  EXPECT_TRUE(console.Shows("    Combines Onetime, Zerouser, Namefix, Delemail, Bday, & Top\n"));
  // The second search starts one character after the first hit, so it cannot find that hit again.
  const auto first = console.transcript.find("DVU command line parameter help -");
  EXPECT_EQ(console.transcript.find("DVU command line parameter help -", first + 1), std::string::npos);   // once
}

TEST_F(CommandLine, FsortArgumentReplacesOnlyTheCharactersItReaches) {
  struct Case { const char* before; const char* word; const char* after; };
  // The character after fsort is skipped whatever it is, so "fsortxtd" gives TD. The rest is put
  // in upper case over the old selection from its start: "e" over "na" leaves "Ea", and no
  // argument leaves it as it was. Of the 26 letters, the 20 from A to T are kept.
  for (Case c : {Case{"na", "fsort:dd", "DD"}, {"na", "FSORT:e", "Ea"}, {"DD", "fsort", "DD"}, {"na", "fsort:", "na"},
                 {"na", "fsortxtd", "TD"}, {"na", "fsort:abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRST"}}) {
    VirtualConsole console;
    State().fsortSelection = c.before;
    SetCommandLine({c.word});
    EXPECT_TRUE(ParseCommandLine()) << c.word;
    // The beginning alone is compared here; the length has its own check below.
    EXPECT_EQ(State().fsortSelection.substr(0, std::string(c.after).size()), c.after) << c.word;
    EXPECT_LE(State().fsortSelection.size(), 20u) << c.word;
  }
}

TEST_F(CommandLine, KeywordsAreWholeWords) {
  // A known word with something added before or after it is not accepted, and neither is a dash
  // with no letter behind it.
  for (const char* word : {"maintx", "top2", "1edi", "-"}) {
    VirtualConsole console("k");
    SetCommandLine({word});
    EXPECT_FALSE(ParseCommandLine()) << word;
    EXPECT_TRUE(console.Shows("An invalid option or function was specified")) << word;
  }
}

}  // namespace
}  // namespace dvu
