// The PC text screen: cells, the active window and the cursor that moves inside it.
#include "platform/text_screen.h"

#include <algorithm>

namespace host {

namespace {

// Cells are stored by absolute position, while the cursor counts from the window's top left, so
// writing converts through CursorColumn and CursorRow. A glyph goes through Put, then the cursor
// advances, and a full row leads to NewLine, which scrolls once the window's last row is reached.
// Changing the window moves the cursor but no cells. Positions off the screen read as a default
// cell and are ignored when written.
bool OnScreen(int column, int row) {
  return column >= 1 && column <= TextScreen::Columns && row >= 1 && row <= TextScreen::Rows;
}

}  // namespace

TextScreen::TextScreen() = default;

Cell TextScreen::At(int column, int row) const {
  if (!OnScreen(column, row)) return Cell{};
  return cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}

void TextScreen::Put(int column, int row, Cell cell) {
  if (!OnScreen(column, row)) return;
  cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = cell;
}

// A window that lies wholly off the screen or is turned inside out is not taken, as on the PC.
void TextScreen::SetWindow(Rect window) {
  Rect clipped{std::max(window.x1, 1), std::max(window.y1, 1), std::min(window.x2, Columns),
               std::min(window.y2, Rows)};
  // For example, columns 81 to 90 clip to 81 to 80, so the old window and cursor stay.
  if (clipped.x1 > clipped.x2 || clipped.y1 > clipped.y2) return;
  window_ = clipped;
  cursorX_ = 1;
  cursorY_ = 1;
}

void TextScreen::GotoXY(int x, int y) {
  if (x < 1 || y < 1 || x > window_.x2 - window_.x1 + 1 || y > window_.y2 - window_.y1 + 1) return;
  cursorX_ = x;
  cursorY_ = y;
}

void TextScreen::WriteGlyph(std::uint8_t character) {
  Put(CursorColumn(), CursorRow(), Cell{character, attribute_});
  // The wrap comes at once, not with the next glyph: filling the window's bottom right cell
  // already scrolls it.
  if (++cursorX_ > window_.x2 - window_.x1 + 1) NewLine();
}

void TextScreen::NewLine() {
  cursorX_ = 1;
  if (cursorY_ < window_.y2 - window_.y1 + 1) {
    ++cursorY_;
    return;
  }
  ScrollWindowUp();
}

void TextScreen::ClearWindow() {
  for (int row = window_.y1; row <= window_.y2; ++row) {
    for (int column = window_.x1; column <= window_.x2; ++column) Put(column, row, Cell{' ', attribute_});
  }
  cursorX_ = 1;
  cursorY_ = 1;
}

void TextScreen::ClearToEndOfLine() {
  for (int column = CursorColumn(); column <= window_.x2; ++column) Put(column, CursorRow(), Cell{' ', attribute_});
}

// Each row's part in the window moves up in one copy.
void TextScreen::ScrollWindowUp() {
  ++scrolls_;
  const int first = std::max(window_.x1, 1);
  const int last = std::min(window_.x2, Columns);
  const int top = std::max(window_.y1, 1);
  const int bottom = std::min(window_.y2, Rows);
  if (first > last || top > bottom) return;
  const auto from = static_cast<std::size_t>(first - 1);
  const auto to = static_cast<std::size_t>(last);
  // Row is 1-based, so cells_[row] is the row below. Going downwards, each row is copied before it
  // is overwritten.
  for (int row = top; row < bottom; ++row) {
    const auto& below = cells_[static_cast<std::size_t>(row)];
    std::copy(below.begin() + static_cast<std::ptrdiff_t>(from), below.begin() + static_cast<std::ptrdiff_t>(to),
              cells_[static_cast<std::size_t>(row - 1)].begin() + static_cast<std::ptrdiff_t>(from));
  }
  // In a one-row window the loop above copies nothing and this clearing is the whole scroll.
  auto& cleared = cells_[static_cast<std::size_t>(bottom - 1)];
  std::fill(cleared.begin() + static_cast<std::ptrdiff_t>(from), cleared.begin() + static_cast<std::ptrdiff_t>(to),
            Cell{' ', attribute_});
}

}  // namespace host
