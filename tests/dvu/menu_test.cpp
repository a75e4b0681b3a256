// The menu on the virtual screen: its picture and colours, and the keys that move, choose and leave.
#include "utilities/shell/menu.h"

#include <gtest/gtest.h>

#include "utilities/shell/dvu_state.h"
#include "tests/dvu/program_state_fixture.h"
#include "tests/dvu/shell_test_console.h"

namespace dvu {
namespace {

using testing::RowText;
using testing::SetCommandLine;
using testing::VirtualConsole;

const std::string Up = "\x1b[A", Down = "\x1b[B";
const std::string HelpTitle = "DVU command line parameter help -";

host::Cell At(int column, int row) { return host::console::Screen().At(column, row); }

// Runs the menu without a command line on the keys given; the end of input quits it.
class MenuRun : public testing::ProgramStateTest {
 protected:
  void SetUp() override {
    ProgramStateTest::SetUp();
    SetCommandLine({});
    State().menuSelection = 1;
  }
};

TEST_F(MenuRun, DrawsTheTitleBoxListAndRuleInTheirColours) {
  VirtualConsole console;
  RunMenu();
  EXPECT_EQ(RowText(5, 27, 55), "\xDA" + std::string(14, '\xC4') + "  \xC4  \xFA   \xFA \xC4\xC4\xBF");
  EXPECT_EQ(At(27, 5).attribute, 0x0F);
  EXPECT_EQ(At(32, 5).attribute, 0x07);
  EXPECT_EQ(At(39, 5).attribute, 0x08);
  EXPECT_EQ(RowText(6, 27, 55), "\xB3    Dravelon  Utilities    \xB3");
  EXPECT_EQ(At(40, 6).attribute, 0x07);
  EXPECT_EQ(RowText(7, 27, 55), "\xC0\xC4\xC4 \xFA   \xFA  \xC4  " + std::string(14, '\xC4') + "\xD9");
  EXPECT_EQ(At(27, 7).attribute, 0x08);
  EXPECT_EQ(At(44, 7).attribute, 0x07);
  EXPECT_EQ(At(50, 7).attribute, 0x0F);

  // Line 1 highlighted: three blanks, then the item in black on grey.
  EXPECT_EQ(RowText(9, 27, 55), "    File base sorter         ");
  EXPECT_EQ(At(29, 9).attribute, 0x0F);
  EXPECT_EQ(At(30, 9).attribute, 0x70);
  EXPECT_EQ(At(55, 9).attribute, 0x70);
  // The other lines fade from white through grey to dark grey.
  EXPECT_EQ(RowText(10, 27, 55), "    Oneliner editor          ");
  EXPECT_EQ(At(31, 10).attribute, 0x0F);
  EXPECT_EQ(At(36, 10).attribute, 0x07);
  EXPECT_EQ(At(44, 10).attribute, 0x07);
  EXPECT_EQ(At(45, 10).attribute, 0x08);
  EXPECT_EQ(At(55, 10).attribute, 0x08);
  EXPECT_EQ(RowText(17, 27, 55), "    Command line parameters  ");
  EXPECT_EQ(RowText(18, 27, 55), "Q.  Quit                     ");
  EXPECT_EQ(At(31, 18).attribute, 0x0F);

  EXPECT_EQ(RowText(19, 27, 55), std::string(29, '\xC4'));
  const std::pair<int, std::uint8_t> rule[] = {{27, 8}, {30, 8}, {31, 7}, {37, 15}, {43, 15}, {44, 7}, {51, 8}, {55, 8}};
  for (auto [column, attribute] : rule) EXPECT_EQ(At(column, 19).attribute, attribute) << column;
  EXPECT_EQ(RowText(4, 1, 80), std::string(80, ' '));
  EXPECT_EQ(RowText(20, 1, 80), std::string(80, ' '));
}

TEST_F(MenuRun, UpAndDownWrapBetweenTheFirstLineAndQuit) {
  {
    VirtualConsole console(Up);
    RunMenu();
    EXPECT_EQ(RowText(18, 27, 55), "Q.  Quit                     ");   // 28 cells; the 29th stays
    EXPECT_EQ(At(27, 18).attribute, 0x0F);
    EXPECT_EQ(At(30, 18).attribute, 0x70);
    EXPECT_EQ(At(54, 18).attribute, 0x70);
    EXPECT_EQ(At(55, 18).attribute, 0x0F);
    EXPECT_EQ(At(30, 9).attribute, 0x0F);
    EXPECT_EQ(State().menuSelection, 10);
  }
  VirtualConsole console(Down);
  RunMenu();
  EXPECT_EQ(State().menuSelection, 1);
  EXPECT_EQ(At(30, 9).attribute, 0x70);
}

// A key that leaves the menu leaves the Tab behind it unread: the help pages never show.
TEST_F(MenuRun, KeysThatLeave) {
  struct Case { const char* name; std::string keys; bool terminalKeys; };
  const Case cases[] = {{"q", "q\t", false}, {"Q", "Q\t", false}, {"Enter on Quit", Up + "\r\t", false},
                        {"Ctrl+J", "\n\t", true}};
  for (const Case& c : cases) {
    State().menuSelection = 1;
    VirtualConsole console(c.keys, c.terminalKeys);
    RunMenu();
    EXPECT_FALSE(console.Shows(HelpTitle)) << c.name;
  }
}

TEST_F(MenuRun, TabAndEnterRunTheHelpPagesAndTheMenuComesBack) {
  {
    VirtualConsole console("\tab");
    RunMenu();
    EXPECT_TRUE(console.Shows(HelpTitle));
    EXPECT_TRUE(console.Shows("DVU command line parameters (cont.) -"));
    EXPECT_EQ(RowText(6, 27, 55), "\xB3    Dravelon  Utilities    \xB3");   // drawn anew after the pages
    EXPECT_EQ(At(30, 9).attribute, 0x70);
  }
  VirtualConsole console(std::string() + Up + Up + "\rab");
  RunMenu();
  EXPECT_TRUE(console.Shows(HelpTitle));
  EXPECT_EQ(State().menuSelection, 9);
  EXPECT_EQ(At(30, 17).attribute, 0x70);   // the highlight stays on the line that ran
  EXPECT_EQ(RowText(1, 1, 40), std::string(40, ' '));
}

TEST_F(MenuRun, DigitsAndOtherKeysDoNothing) {
  VirtualConsole console("9x\x1b[C" + Down);
  RunMenu();
  EXPECT_FALSE(console.Shows(HelpTitle));
  EXPECT_EQ(State().menuSelection, 2);
}

TEST_F(MenuRun, ACommandLineThatRanSkipsTheMenu) {
  SetCommandLine({"onetime"});
  VirtualConsole console;
  RunMenu();
  EXPECT_TRUE(console.Shows("Executing utilities."));
  EXPECT_NE(RowText(6, 27, 55), "\xB3    Dravelon  Utilities    \xB3");
}

// An empty word (a shell variable left empty in a batch line) is no parameter: the words after
// it still make the command line.
TEST_F(MenuRun, AnEmptyFirstWordIsNoParameter) {
  SetCommandLine({"", "onetime"});
  VirtualConsole console;
  RunMenu();
  EXPECT_TRUE(console.Shows("Parsing command line ...\nExecuting utilities.\n")) << console.transcript;
  EXPECT_TRUE(console.Shows("ONETIME: ")) << console.transcript;
  EXPECT_NE(RowText(6, 27, 55), "\xB3    Dravelon  Utilities    \xB3");
}

}  // namespace
}  // namespace dvu
