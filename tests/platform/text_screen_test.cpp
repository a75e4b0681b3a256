/*
 * Drives a text screen held in memory and reads its cells back to check windows, cursor moves,
 * wrapping, scrolling and clearing. Row turns part of a screen row into a string, and Write sends
 * a string glyph by glyph at the cursor. Cells are put and read by screen position, while the
 * cursor calls count from the top left of the current window, both starting at 1.
 */
#include "platform/text_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using host::Cell;
using host::Rect;
using host::TextScreen;

// Both ends of the column range are included, so 1 to 8 gives eight characters.
std::string Row(const TextScreen& screen, int row, int from = 1, int to = TextScreen::Columns) {
  std::string text;
  for (int column = from; column <= to; ++column) text += static_cast<char>(screen.At(column, row).character);
  return text;
}

void Write(TextScreen& screen, const std::string& text) {
  for (char c : text) screen.WriteGlyph(static_cast<std::uint8_t>(c));
}

TEST(TextScreen, GotoXY_CountsFromTheWindowAndIgnoresPositionsOutsideIt) {
  TextScreen screen;
  // The window is given as left, top, right and bottom, both edges included: 10 columns by 3 rows,
  // with the cursor moved to its first cell.
  screen.SetWindow({11, 6, 20, 8});
  EXPECT_EQ(screen.WhereX(), 1);
  EXPECT_EQ(screen.WhereY(), 1);
  // Window column 3 is screen column 11 + 3 - 1 = 13, and row 2 is 6 + 2 - 1 = 7.
  screen.GotoXY(3, 2);
  EXPECT_EQ(screen.CursorColumn(), 13);
  EXPECT_EQ(screen.CursorRow(), 7);
  // Each position is just outside one edge, and the cursor must stay at 3,2 instead of being moved
  // to the nearest valid cell.
  for (auto [x, y] : {std::pair{11, 1}, {1, 4}, {0, 1}, {1, 0}}) {
    screen.GotoXY(x, y);
    EXPECT_EQ(screen.WhereX(), 3) << x << "," << y;
    EXPECT_EQ(screen.WhereY(), 2) << x << "," << y;
  }
  screen.GotoXY(10, 3);
  EXPECT_EQ(screen.CursorColumn(), 20);
  EXPECT_EQ(screen.CursorRow(), 8);
}

TEST(TextScreen, SetWindow_ClipsToTheScreenAndRefusesAnEmptyWindow) {
  TextScreen screen;
  // Left -5 becomes 1, right 200 becomes 80 and bottom 40 becomes 25. The next window has its
  // right edge left of its left edge, so this one stays in force.
  screen.SetWindow({-5, 20, 200, 40});
  EXPECT_EQ(screen.Window(), (Rect{1, 20, 80, 25}));
  screen.SetWindow({30, 5, 10, 6});
  EXPECT_EQ(screen.Window(), (Rect{1, 20, 80, 25}));
}

TEST(TextScreen, WriteGlyph_WrapsAtTheWindowEdgeAndScrollsOnlyTheWindow) {
  TextScreen screen;
  // Marks the cells just left of, right of and above the window, so a scroll that reached outside
  // it would move them.
  screen.Put(2, 2, Cell{'<', 0x07});
  screen.Put(7, 2, Cell{'>', 0x07});
  screen.Put(3, 1, Cell{'^', 0x07});
  screen.SetWindow({3, 2, 6, 3});   // 4 columns, 2 rows
  screen.SetAttribute(0x1E);
  Write(screen, "abcdefgh");       // fills both rows: the last glyph scrolls the window
  EXPECT_EQ(Row(screen, 1, 1, 8), "  ^     ");
  EXPECT_EQ(Row(screen, 2, 1, 8), " <efgh> ");
  EXPECT_EQ(Row(screen, 3, 1, 8), "        ");
  // The row freed by scrolling is filled with blanks in the current attribute, not in the default
  // one.
  EXPECT_EQ(screen.At(3, 3), (Cell{' ', 0x1E}));
  EXPECT_EQ(screen.At(3, 2), (Cell{'e', 0x1E}));
  EXPECT_EQ(screen.WhereX(), 1);
  EXPECT_EQ(screen.WhereY(), 2);
  Write(screen, "ij");
  EXPECT_EQ(Row(screen, 3, 1, 8), "  ij    ");
}

TEST(TextScreen, NewLine_GoesToColumnOneAndScrollsAtTheBottomRow) {
  TextScreen screen;
  screen.SetWindow({1, 24, 80, 25});
  Write(screen, "first");
  screen.NewLine();
  Write(screen, "second");
  // The cursor is already on the window's bottom row, so "first" scrolls out and "second" moves up
  // to row 24.
  screen.NewLine();
  EXPECT_EQ(Row(screen, 24, 1, 6), "second");
  EXPECT_EQ(Row(screen, 25, 1, 6), "      ");
  EXPECT_EQ(screen.WhereX(), 1);
  EXPECT_EQ(screen.WhereY(), 2);
}

TEST(TextScreen, Clears_UseTheCurrentAttributeAndStopAtTheWindow) {
  TextScreen screen;
  for (int column = 1; column <= 80; ++column) screen.Put(column, 4, Cell{'x', 0x07});
  screen.SetWindow({10, 4, 20, 5});
  screen.SetAttribute(0x47);
  screen.GotoXY(4, 1);
  screen.ClearToEndOfLine();
  // Columns 8 to 12 keep their x, 13 to 20 are blank, and 21 and 22 lie outside the window.
  EXPECT_EQ(Row(screen, 4, 8, 22), "xxxxx        xx");
  EXPECT_EQ(screen.At(13, 4), (Cell{' ', 0x47}));
  EXPECT_EQ(screen.At(12, 4), (Cell{'x', 0x07}));
  EXPECT_EQ(screen.WhereX(), 4);   // the cursor stays

  screen.ClearWindow();
  EXPECT_EQ(Row(screen, 4, 8, 22), "xx           xx");
  EXPECT_EQ(screen.At(10, 5), (Cell{' ', 0x47}));
  EXPECT_EQ(screen.At(9, 5), Cell{});
  EXPECT_EQ(screen.WhereX(), 1);
  EXPECT_EQ(screen.WhereY(), 1);
}

TEST(TextScreen, CursorShape_HiddenWhenStartIsBelowEndOrOffTheCell) {
  struct Case {
    std::uint8_t start, end;
    bool visible;
  };
  // The pair 0x26 and 0x27 is in rising order and still hidden, so comparing start with end is not
  // enough.
  for (const Case& c : {Case{7, 8, true}, Case{0, 7, true}, Case{9, 0, false}, Case{0x20, 0x20, false},
                        Case{0x26, 0x27, false}}) {
    TextScreen screen;
    screen.SetCursorShape(c.start, c.end);
    EXPECT_EQ(screen.CursorVisible(), c.visible) << int{c.start} << "-" << int{c.end};
  }
}

TEST(TextScreen, OffScreenCells_ReadAsBlankAndIgnoreWrites) {
  TextScreen screen;
  screen.Put(81, 1, Cell{'x', 0x1F});
  screen.Put(1, 26, Cell{'x', 0x1F});
  EXPECT_EQ(screen.At(81, 1), Cell{});
  EXPECT_EQ(screen.At(0, 0), Cell{});
  // This cell is on the screen; it shows that the writes outside were not moved to the nearest
  // corner.
  EXPECT_EQ(screen.At(80, 25), Cell{});
}

}  // namespace
