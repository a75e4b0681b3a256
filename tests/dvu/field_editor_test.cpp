// The field editor on the virtual screen: key sequences and the text and field they leave.
#include "utilities/shell/field_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "tests/dvu/program_state_fixture.h"
#include "utilities/shell/console_library.h"

namespace dvu {
namespace {

namespace console = host::console;

class VirtualConsole {
 public:
  explicit VirtualConsole(std::string keys) {
    console::Options options;
    options.output = [](std::string_view) {};
    options.input = std::move(keys);
    console::Start(options);
  }
  ~VirtualConsole() { console::Stop(); }
};

std::string RowText(int row, int from, int to) {
  std::string text;
  for (int column = from; column <= to; ++column) text.push_back(static_cast<char>(console::Screen().At(column, row).character));
  return text;
}

// Scripted keys as a terminal sends them.
const std::string Up = "\x1b[A", Down = "\x1b[B", Right = "\x1b[C", Left = "\x1b[D", Home = "\x1b[H",
                  End = "\x1b[F", Ins = "\x1b[2~", Del = "\x1b[3~", CtrlLeft = "\x1b[1;5D",
                  CtrlRight = "\x1b[1;5C", CtrlEnd = "\x1b[1;5F", Enter = "\r", Backspace = "\x7f",
                  Esc = "\x1b";

std::string Edit(std::string text, int width, const std::string& keys) {
  VirtualConsole screen(keys);
  EditField(5, 3, text, width);
  return text;
}

// The edit position shows where a marker character lands.
TEST(EditField, KeySequencesGiveTheirText) {
  struct Case { const char* entry; int width; std::string keys; std::string result; };
  const Case cases[] = {
      {"abc", 10, "x" + Enter, "x"},                                   // a printable first key blanks the field
      {"abc", 10, Right + "x" + Enter, "axc"},                         // overtype at cell 2
      {"abc", 10, Enter, "abc"},
      {"abcde", 5, End + "X" + Enter, "abcde"},                        // End stands after the last cell
      {"abcde", 5, Ins + Right + "X" + Enter, "aXbcd"},                // insert pushes the last cell out
      {"abcde", 5, Ins + End + Left + "X" + Enter, "abcdX"},           // insert at the last cell overtypes
      {"abcde", 5, Del + Enter, "bcde"},
      {"ab c", 10, End + "X" + Enter, "ab cX"},
      {"", 10, End + "X" + Enter, "X"},
      {"abc", 10, End + Backspace + "Z" + Enter, "abZ"},
      {"abc", 10, Backspace + "Z" + Enter, "Zbc"},                     // Backspace at cell 1 does nothing
      {"abc", 10, Right + Right + CtrlEnd + Enter, "ab"},
      {"abc", 10, Right + Right + Home + "Z" + Enter, "Zbc"},
      {"abc", 3, Right + Right + Right + Right + Right + "Z" + Enter, "abc"},   // Right stops after the last cell
      {"one two.three\\four", 20, CtrlRight + "X" + Enter, "one Xwo.three\\four"},
      {"one two.three\\four", 20, CtrlRight + CtrlRight + "X" + Enter, "one two.Xhree\\four"},
      {"one two.three\\four", 20, CtrlRight + CtrlRight + CtrlRight + "X" + Enter, "one two.three\\Xour"},
      {"one two", 20, End + CtrlLeft + "X" + Enter, "one Xwo"},
      {"one two", 20, End + CtrlLeft + CtrlLeft + "X" + Enter, "Xne two"},
      {"one  ", 5, CtrlRight + "X" + Enter, "one"},                    // no word after: p = width + 1
      {"abc", 10, Up + Down + "\x01\t" + Right + "x" + Enter, "axc"},  // Up, Down and control keys do nothing
      {"ab", 10, Right + Right + Right + "  c" + Enter, "ab   c"},
  };
  for (const Case& c : cases) EXPECT_EQ(Edit(c.entry, c.width, c.keys), c.result) << c.entry << " keys " << c.keys;
}

TEST(EditField, EnterCutsTrailingSpacesAndEscGivesTheEntryBack) {
  EXPECT_EQ(Edit("ab  c     ", 10, Enter).size(), 5u);
  EXPECT_EQ(Edit("ab  c", 10, "zz" + Del + Esc), "ab  c");
  EXPECT_EQ(Edit("keep", 10, "typed"), "keep");   // the end of input takes Esc
  EXPECT_EQ(Edit("longer than the field", 6, Enter), "longer");
}

class EditFieldColours : public testing::ProgramStateTest {};

TEST_F(EditFieldColours, DrawsInEditColoursAndLeavesTheFieldInNormalColours) {
  FieldEditorColours() = {3, 0, 15, 0};
  VirtualConsole screen(Right + "Q" + Enter);
  SetColours(12, 1);
  console::GotoXY(40, 20);
  std::string text = "abc";
  EditField(5, 3, text, 8);
  EXPECT_EQ(text, "aQc");
  EXPECT_EQ(RowText(3, 4, 14), " aQc       ");
  EXPECT_EQ(console::Screen().At(5, 3), (host::Cell{'a', 0x03}));
  EXPECT_EQ(console::Screen().At(12, 3), (host::Cell{' ', 0x03}));
  EXPECT_EQ(console::Screen().At(13, 3), (host::Cell{' ', 0x07}));   // beside the field nothing changes
  EXPECT_EQ(console::WhereX(), 40);
  EXPECT_EQ(console::WhereY(), 20);
  EXPECT_EQ(console::Attribute(), 0x1C);
}

TEST(EditField, HereAndInputStartAtTheCursor) {
  VirtualConsole screen("new" + Enter + "more" + Enter);
  console::GotoXY(10, 4);
  std::string text = "old";
  EditFieldHere(text, 6);
  EXPECT_EQ(text, "new");
  EXPECT_EQ(RowText(4, 10, 12), "new");
  console::GotoXY(20, 6);
  text = "ignored";
  InputFieldHere(text, 6);
  EXPECT_EQ(text, "more");
  EXPECT_EQ(RowText(6, 20, 23), "more");
}

}  // namespace
}  // namespace dvu
