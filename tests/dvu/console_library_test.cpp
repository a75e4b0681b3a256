// The console library: text helpers on tables of cases, the colour-switch writer, the waits and
// the screen windows on the virtual screen.
#include "utilities/shell/console_library.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"

namespace dvu {
namespace {

namespace console = host::console;

// A transcript console with scripted keys and a fresh virtual screen.
class VirtualConsole {
 public:
  // The output callback holds this object's address, so the object must stay in place while the
  // console runs. The destructor stops the console before the transcript member is destroyed.
  explicit VirtualConsole(std::string keys = {}) {
    console::Options options;
    options.output = [this](std::string_view bytes) { transcript += bytes; };
    options.input = std::move(keys);
    console::Start(options);
  }
  ~VirtualConsole() { console::Stop(); }
  std::string transcript;
};

// Rows and columns are those of the whole screen, counted from 1 with both ends included, even
// while a window is open.
std::string RowText(int row, int from = 1, int to = 80) {
  std::string text;
  for (int column = from; column <= to; ++column) text.push_back(static_cast<char>(console::Screen().At(column, row).character));
  return text;
}

TEST(TextToLong, TakesTheLeadingNumber) {
  struct Case { const char* text; std::int32_t value; };
  // Reading stops at the first character that is no digit, so "7-3" gives 7, and a sign alone
  // gives 0. Values too large stop at 2147483647. The lowest value is written as a subtraction
  // because 2147483648 does not fit in 32 signed bits before the minus is applied.
  for (Case c : {Case{"42", 42}, {"12a", 12}, {"a12", 0}, {"", 0}, {"-17", -17}, {"-", 0}, {"7-3", 7},
                 {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}, {"99999999999", 2147483647}}) {
    EXPECT_EQ(TextToLong(c.text), c.value) << c.text;
  }
}

TEST(PipeCodes, MeasuredAndStripped) {
  struct Case { std::string text; int visible; std::string stripped; };
  // A pipe and a code character after it count nothing and are removed together. A pipe at the end
  // or before another character is ordinary text. In "||1" the first pipe is therefore kept,
  // because a pipe is no code character, while the second goes with its 1, leaving one visible
  // character.
  const Case cases[] = {
      {"|YHello", 5, "Hello"},
      {"Hello|", 6, "Hello|"},
      {"a|Zb", 4, "a|Zb"},                      // Z is not a pipe-code character
      {Fg(14) + "Hi", 4, Fg(14) + "Hi"},       // a colour switch counts two
      {"|KHi |Wthere|", 9, "Hi there|"},
      {"||1", 1, "|"},
      {std::string("|\x05x", 3), 1, "x"},       // the bytes 0 to 9 are codes too
      {"|k|b|g|c|r|m|y|w|0|9", 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VisibleLength(c.text), c.visible) << c.text;
    EXPECT_EQ(StripPipeCodes(c.text), c.stripped) << c.text;
  }
  EXPECT_TRUE(IsPipeCodeChar('\0'));
  // 0x0A is the first byte past the range 0 to 9.
  EXPECT_FALSE(IsPipeCodeChar('\x0A'));
  EXPECT_FALSE(IsPipeCodeChar('x'));
}

TEST(PadToWidth, BringsTheVisibleLengthToTheWidth) {
  struct Case { const char* text; int width; const char* padded; };
  // Width is counted in visible characters: "|Yab" has two, so a width of 3 adds one blank
  // although the string is already four bytes long. Text that is too long is cut, and the code
  // behind the cut goes with it.
  for (Case c : {Case{"abc", 5, "abc  "}, {"abcdef|Y", 4, "abcd"}, {"abc", 3, "abc"}, {"|Yab", 3, "|Yab "},
                 {"", 0, ""}, {"abc", 0, ""}}) {
    EXPECT_EQ(PadToWidth(c.text, c.width), c.padded) << c.text << " to " << c.width;
  }
}

TEST(TwoDigits, TwoCharacterForms) {
  struct Case { const char* text; const char* result; };
  // The last two characters are kept and a single one gets a zero in front, but an empty text
  // stays empty.
  for (Case c : {Case{"7", "07"}, {"12", "12"}, {"126", "26"}, {"", ""}}) EXPECT_EQ(TwoDigits(c.text), c.result) << c.text;
}

TEST(DateText, MonthDayAndYearNumber) {
  EXPECT_EQ(DateText(1994, 3, 7), "03/07/94");
  // The year is shown by its last two digits, so 2000 becomes 00.
  EXPECT_EQ(DateText(2000, 1, 1), "01/01/00");
  EXPECT_EQ(DateText(1999, 12, 31), "12/31/99");
  EXPECT_EQ(DateText(2026, 12, 21), "12/21/26");
}

TEST(WriteColoured, ObeysBackgroundAndForegroundSwitches) {
  VirtualConsole screen;
  SetColours(7, 0);
  // Byte 3 sets the foreground and byte 2 the background from the byte that follows. The literals
  // are split because A, B and D are hex digits and would be read as part of the escape before
  // them. The colours last from one call to the next, so C below is still in the colours of B.
  WriteColoured("\x03\x0E" "A\x02\x01" "B");
  WriteColoured("\x03");                // a switch at the end of the text does nothing
  WriteColoured("C\x03\x03" "D\x02");   // the colour byte may itself be a switch byte
  WriteColoured(std::string("\x07\xC4", 2));
  const auto& s = console::Screen();
  EXPECT_EQ(s.At(1, 1), (host::Cell{'A', 0x0E}));
  // An attribute is the background times 16 plus the foreground: 1 and 14 give 0x1E.
  EXPECT_EQ(s.At(2, 1), (host::Cell{'B', 0x1E}));
  EXPECT_EQ(s.At(3, 1), (host::Cell{'C', 0x1E}));
  EXPECT_EQ(s.At(4, 1), (host::Cell{'D', 0x13}));
  EXPECT_EQ(s.At(5, 1), (host::Cell{0x07, 0x13}));   // control bytes are glyphs
  EXPECT_EQ(s.At(6, 1), (host::Cell{0xC4, 0x13}));
}

TEST(WriteColoured, LinesInsideTheActiveWindow) {
  VirtualConsole screen;
  // The frame takes the outer cells, which leaves columns 12 to 19 and rows 4 and 5 for text.
  OpenWindow(2, {11, 3, 20, 6}, {7, 0}, Frame::Single);
  // Positions count from the inside of the window: column 2, row 1 is screen column 13, row 4.
  // WriteLine then adds its z after the y and moves to the next row.
  WriteColouredAt(2, 1, "xy");
  WriteLine("z");
  WriteColoured("next");
  EXPECT_EQ(RowText(4, 11, 20), "\xB3" " xyz    \xB3");
  EXPECT_EQ(RowText(5, 11, 20), "\xB3" "next    \xB3");
  EXPECT_EQ(console::WhereX(), 5);
  EXPECT_EQ(console::WhereY(), 2);
}

TEST(Windows, FramedWindowSavesClearsAndRestoresItsCells) {
  VirtualConsole screen;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // The letter depends on the sum of column and row, so cells put back one place off would
      // differ from the saved ones.
      console::WriteCell(column, row, host::Cell{static_cast<std::uint8_t>('A' + (column + row) % 26),
                                                 static_cast<std::uint8_t>((column * row) & 0x7F)});
    }
  }
  // This is a copy of the screen, while s below is a reference and follows each later change.
  host::TextScreen before = console::Screen();
  OpenWindow(2, {1, 5, 80, 8}, {8, 0}, Frame::Single);
  const auto& s = console::Screen();
  EXPECT_EQ(s.At(1, 5), (host::Cell{0xDA, 0x08}));
  EXPECT_EQ(s.At(80, 5), (host::Cell{0xBF, 0x08}));
  EXPECT_EQ(s.At(1, 8), (host::Cell{0xC0, 0x08}));
  EXPECT_EQ(s.At(80, 8), (host::Cell{0xD9, 0x08}));
  EXPECT_EQ(s.At(40, 5), (host::Cell{0xC4, 0x08}));
  EXPECT_EQ(s.At(40, 8), (host::Cell{0xC4, 0x08}));
  EXPECT_EQ(s.At(1, 6), (host::Cell{0xB3, 0x08}));
  EXPECT_EQ(s.At(80, 7), (host::Cell{0xB3, 0x08}));
  EXPECT_EQ(s.At(40, 6), (host::Cell{' ', 0x08}));
  // The active window is the rectangle less one cell on each side, which is where the text goes.
  EXPECT_EQ(console::Window(), (host::Rect{2, 6, 79, 7}));
  EXPECT_EQ(s.At(1, 4), before.At(1, 4));   // outside the rectangle nothing changes
  EXPECT_EQ(s.At(1, 9), before.At(1, 9));

  // This window overlaps the first and reaches four rows below it. Each close puts back the cells
  // its own open saved, so the windows are closed in reverse order; otherwise the later close
  // would bring back parts of the other window.
  OpenWindow(3, {10, 6, 30, 12}, {14, 1}, Frame::Double);   // a second window inside and below the first
  EXPECT_EQ(s.At(10, 6), (host::Cell{0xC9, 0x1E}));
  EXPECT_EQ(s.At(30, 12), (host::Cell{0xBC, 0x1E}));
  WriteLine("inside");
  CloseWindow(3);
  CloseWindow(2);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(s.At(column, row), before.At(column, row)) << column << "," << row;
    }
  }
  // After the last close the whole screen is the window again and the colours are those from
  // before the first open.
  EXPECT_EQ(console::Window(), (host::Rect{1, 1, 80, 25}));
  EXPECT_EQ(console::Attribute(), 0x07);
}

TEST(Windows, FrameTypesAndUnframedWindow) {
  struct Case { int type; std::uint8_t corner, horizontal, vertical; };
  // These types draw corners and edges with one and the same character. Type 7 draws blanks, yet
  // its border still takes up a cell on each side.
  for (Case c : {Case{3, 0xB0, 0xB0, 0xB0}, {4, 0xB1, 0xB1, 0xB1}, {5, 0xB2, 0xB2, 0xB2}, {6, 0xDB, 0xDB, 0xDB},
                 {7, ' ', ' ', ' '}}) {
    VirtualConsole screen;
    OpenWindow(2, {5, 5, 10, 9}, {7, 0}, static_cast<Frame>(c.type));
    // The three cells looked at are the top left corner, the bottom edge and the right edge.
    EXPECT_EQ(console::Screen().At(5, 5).character, c.corner) << c.type;
    EXPECT_EQ(console::Screen().At(7, 9).character, c.horizontal) << c.type;
    EXPECT_EQ(console::Screen().At(10, 7).character, c.vertical) << c.type;
    EXPECT_EQ(console::Window(), (host::Rect{6, 6, 9, 8})) << c.type;
  }
  VirtualConsole screen;
  WriteLine("banner");
  // Without a frame the window is the full rectangle. Opening it still clears the cells and puts
  // the cursor at the top left, and closing brings the banner back.
  OpenWindow(1, {1, 1, 80, 25}, {7, 0}, Frame::None);
  EXPECT_EQ(console::Window(), (host::Rect{1, 1, 80, 25}));
  EXPECT_EQ(RowText(1), std::string(80, ' '));
  EXPECT_EQ(console::WhereX(), 1);
  EXPECT_EQ(console::WhereY(), 1);
  CloseWindow(1);
  EXPECT_EQ(RowText(1, 1, 6), "banner");
}

TEST(Windows, CloseLeavesTheCursorWhereItStands) {
  VirtualConsole screen;
  OpenWindow(2, {11, 11, 30, 15}, {7, 0}, Frame::Single);
  // The inside starts at screen cell 12, 12, so column 3, row 2 is screen column 14, row 13. Two
  // letters move the cursor to column 16, and the close leaves it there.
  WriteColouredAt(3, 2, "ab");
  CloseWindow(2);
  EXPECT_EQ(console::Screen().CursorColumn(), 16);
  EXPECT_EQ(console::Screen().CursorRow(), 13);
}

TEST(SetCursorVisible, SwitchesTheCursorShape) {
  VirtualConsole screen;
  SetCursorVisible(false);
  EXPECT_FALSE(console::Screen().CursorVisible());
  SetCursorVisible(true);
  EXPECT_TRUE(console::Screen().CursorVisible());
}

TEST(PauseCountdown, OffATerminalShowsTheFirstNumberAndLeavesTheKeys) {
  // Terminal output is not switched on in these options, so the countdown does not run and does
  // not take the scripted key.
  VirtualConsole screen("x");
  WriteColoured("ONETIME: done. ");
  PauseCountdown(5);
  EXPECT_EQ(RowText(1, 1, 26), "ONETIME: done. Pausing [5]");
  // The text before the prompt takes 15 cells and "Pausing [" nine more, which puts the digit in
  // column 25. It has its own colour, and the bracket after it is back in the normal one.
  EXPECT_EQ(console::Screen().At(25, 1), (host::Cell{'5', 0x03}));
  EXPECT_EQ(console::Screen().At(26, 1), (host::Cell{']', 0x07}));
  auto key = console::ReadKey();
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->code, 'x');
}

TEST(PauseCountdown, ZeroSecondsWritesOnlyThePrompt) {
  VirtualConsole screen;
  PauseCountdown(0);
  // With no seconds to count, no number and no closing bracket are drawn, and blanks follow the
  // opening one.
  EXPECT_EQ(RowText(1, 1, 12), "Pausing [   ");
}

TEST(WaitForKey, BlanksThePromptAndReturnsAtTheEndOfInput) {
  {
    VirtualConsole screen("ab");
    WriteColoured("Done. ");
    WaitForKey();
    // The prompt is overwritten with blanks and the cursor goes back to where the prompt began,
    // column 7 after the six characters of "Done. ".
    EXPECT_EQ(RowText(1, 1, 30), "Done. " + std::string(24, ' '));
    EXPECT_EQ(console::WhereX(), 7);
    auto next = console::ReadKey();   // a script gives one key per wait
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->code, 'b');
  }
  VirtualConsole screen;   // no keys at all: the wait returns
  WaitForKey();
  EXPECT_EQ(RowText(1, 1, 22), std::string(22, ' '));
  EXPECT_EQ(console::WhereX(), 1);
}

}  // namespace
}  // namespace dvu
