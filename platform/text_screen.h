// The PC text screen: 80 x 25 cells of character and colour attribute, a cursor and an active window.
#pragma once

#include <array>
#include <cstdint>

namespace host {

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;
  bool operator==(const Cell&) const = default;
};

struct Rect {
  int x1 = 1, y1 = 1, x2 = 80, y2 = 25;   // absolute columns and rows, inclusive
  bool operator==(const Rect&) const = default;
};

// Pure state, no I/O. Positions given to GotoXY and returned by WhereX/WhereY count from the top
// left cell of the active window (1-based), as on the PC console; Cell access is absolute.
class TextScreen {
 public:
  static constexpr int Columns = 80;
  static constexpr int Rows = 25;

  TextScreen();

  Cell At(int column, int row) const;          // absolute, 1-based
  void Put(int column, int row, Cell cell);    // absolute, 1-based; does not move the cursor

  void SetWindow(Rect window);                 // clipped to the screen; the cursor goes to its top left
  Rect Window() const { return window_; }

  void GotoXY(int x, int y);                   // inside the window; ignored when outside it
  int WhereX() const { return cursorX_; }
  int WhereY() const { return cursorY_; }
  int CursorColumn() const { return window_.x1 + cursorX_ - 1; }   // absolute
  int CursorRow() const { return window_.y1 + cursorY_ - 1; }

  std::uint8_t Attribute() const { return attribute_; }
  void SetAttribute(std::uint8_t attribute) { attribute_ = attribute; }

  // Writes one glyph at the cursor in the current attribute and advances; past the right edge
  // of the window the cursor goes to the next row, past the bottom row the window scrolls up.
  void WriteGlyph(std::uint8_t character);
  void NewLine();                              // column 1 of the next row, scrolling at the bottom
  void ClearWindow();                          // spaces in the current attribute, cursor to 1,1
  void ClearToEndOfLine();                     // from the cursor to the window's right edge
  void ScrollWindowUp();
  unsigned Scrolls() const { return scrolls_; }   // how often a window scrolled so far

  // Cursor shape (BIOS start and end scan lines); start above end or start >= 0x20 hides it.
  void SetCursorShape(std::uint8_t start, std::uint8_t end) { cursorStart_ = start; cursorEnd_ = end; }
  bool CursorVisible() const { return cursorStart_ <= cursorEnd_ && cursorStart_ < 0x20; }

 private:
  std::array<std::array<Cell, Columns>, Rows> cells_{};
  Rect window_{};
  int cursorX_ = 1, cursorY_ = 1;
  std::uint8_t attribute_ = 0x07;
  std::uint8_t cursorStart_ = 7, cursorEnd_ = 8;
  unsigned scrolls_ = 0;
};

}  // namespace host
