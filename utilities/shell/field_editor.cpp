// The field editor: one line of text edited in place in a field of fixed width, with insert and
// overtype, word jumps and deletion; Esc gives the text back as it came.
#include "utilities/shell/field_editor.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "platform/console.h"
#include "utilities/shell/console_library.h"
#include "utilities/shell/dvu_state.h"

namespace dvu {

namespace console = host::console;

// Edits a caller's string in a working copy of cells and writes the result back only when the edit
// ends. EditField remembers the cursor and colours, lets FieldEdit::Run read keys until Enter or
// Esc, then repaints the field in the normal colours and restores what it remembered. Within an
// edit, p_ is the position and the screen cursor must stand on it whenever a key is read, because
// Character writes wherever the cursor is.
FieldColours& FieldEditorColours() { return State().fieldColours; }

namespace {

constexpr std::uint8_t EscKey = 27, EnterKey = 13, BackspaceKey = 8;

// Dots and backslashes count too, so word jumps stop at the parts of a path or file name.
bool IsWordSeparator(char c) { return c == ' ' || c == '.' || c == '\\'; }

// One edit: the cells 1 to width of the field at (x, y), edit position p from 1 to width + 1.
class FieldEdit {
 public:
  FieldEdit(int x, int y, std::string& text, int width)
      : x_(x), y_(y), text_(text), width_(width), entry_(text), cells_(text) {
    // Padding makes each of the cells 1 to width readable and writable; a longer text is not
    // shortened here.
    if (static_cast<int>(cells_.size()) < width_) cells_.resize(static_cast<std::size_t>(width_), ' ');
  }

  void Run() {
    console::GotoXY(x_, y_);
    SetColours(FieldEditorColours().editFg, FieldEditorColours().editBg);
    console::Write(std::string(static_cast<std::size_t>(width_), ' '));
    console::GotoXY(x_, y_);
    console::Write(Shown(text_));
    console::GotoXY(x_, y_);
    bool firstKey = true;
    for (;;) {
      const std::optional<host::Key> read = console::ReadKey();
      const host::Key key = read ? *read : host::Key{EscKey, 0};   // the end of input takes Esc
      if (firstKey) {
        firstKey = false;
        // Typing straight away replaces the old text, while a first key such as an arrow or
        // Backspace keeps it for editing.
        if (key.code >= 32) BlankField();
      }
      if (key.Extended()) {
        ExtendedKey(key.scan);
        PlaceCursor();
        continue;
      }
      if (key.code == EscKey) {
        text_ = entry_;
        return;
      }
      if (key.code == EnterKey) {
        // Trailing spaces are dropped, and so is anything beyond the width, even if no cell was
        // edited. A blank field gives an empty text.
        text_ = cells_.substr(0, LastNonSpaceCell());
        return;
      }
      if (key.code == BackspaceKey) Backspace();
      else if (key.code >= 32) Character(static_cast<char>(key.code));
    }
  }

 private:
  char& Cell(int k) { return cells_[static_cast<std::size_t>(k - 1)]; }

  // A field shows its own cells only; a longer text does not spill over the screen.
  std::string Shown(std::string_view text) const {
    return std::string(text.substr(0, static_cast<std::size_t>(std::max(width_, 0))));
  }

  void PlaceCursor() { console::GotoXY(x_ + p_ - 1, y_); }

  // Rewrites cells from..to on screen and puts the cursor back at p.
  void Redraw(int from, int to) {
    if (from > to) return;
    console::GotoXY(x_ + from - 1, y_);
    console::Write(cells_.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1)));
    PlaceCursor();
  }

  void BlankField() {
    console::GotoXY(x_, y_);
    console::Write(std::string(static_cast<std::size_t>(width_), ' '));
    for (int k = 1; k <= width_; ++k) Cell(k) = ' ';
    console::GotoXY(x_, y_);
  }

  int LastNonSpaceCell() {
    for (int k = width_; k >= 1; --k) {
      if (Cell(k) != ' ') return k;
    }
    return 0;
  }

  // Needs k of at least 2, as it reads the cell before; both word jumps keep to that.
  bool WordStartsAt(int k) { return IsWordSeparator(Cell(k - 1)) && !IsWordSeparator(Cell(k)); }

  void ExtendedKey(std::uint8_t scan) {
    switch (scan) {
      case host::scan::Home: p_ = 1; break;
      case host::scan::Left: if (p_ > 1) --p_; break;
      case host::scan::Right: if (p_ < width_ + 1) ++p_; break;
      case host::scan::End: End(); break;
      case host::scan::Insert: insert_ = !insert_; break;
      case host::scan::Delete: Delete(); break;
      case host::scan::CtrlLeft: WordLeft(); break;
      case host::scan::CtrlRight: WordRight(); break;
      case host::scan::CtrlEnd: ClearToEnd(); break;
      default: break;
    }
  }

  // Looks for the cell after the last character. In a field of 5, "ab" gives 3; "abcde" finds cell
  // 5 occupied and gives 6, just past the field.
  void End() {
    int k = 1;
    for (int candidate = width_; candidate >= 2; --candidate) {
      if (Cell(candidate - 1) != ' ') {
        k = candidate;
        break;
      }
    }
    p_ = (k <= width_ && Cell(k) == ' ') ? k : width_ + 1;
  }

  void Delete() {
    if (p_ > width_) return;
    for (int k = p_; k < width_; ++k) Cell(k) = Cell(k + 1);
    Cell(width_) = ' ';
    Redraw(p_, width_);
  }

  void WordLeft() {
    if (p_ <= 1) return;
    // Starting one cell back lets a cursor already on a word's start reach the word before: in "ab
    // cd", 5 goes to 4, and 4 goes to 1.
    int k = p_ - 1;
    while (k > 1 && !WordStartsAt(k)) --k;
    p_ = k;
  }

  void WordRight() {
    if (p_ > width_) return;
    int k = p_ + 1;
    while (k <= width_ && !WordStartsAt(k)) ++k;
    p_ = k;
  }

  void ClearToEnd() {
    if (p_ > width_) return;
    for (int k = p_; k <= width_; ++k) Cell(k) = ' ';
    Redraw(p_, width_);
  }

  void Backspace() {
    if (p_ <= 1) return;
    --p_;
    // The cell is only blanked and the rest does not move up: "abc" at position 3 becomes "a c".
    Cell(p_) = ' ';
    Redraw(p_, p_);
  }

  void Character(char c) {
    if (p_ > width_) return;
    // In a full field of 5, inserting X at position 2 turns "abcde" into "aXbcd"; the last cell is
    // lost. On the last cell there is nothing to shift, so it is overwritten.
    if (insert_ && p_ != width_) {
      for (int k = width_; k > p_; --k) Cell(k) = Cell(k - 1);
      Cell(p_) = ' ';
      Redraw(p_, width_);
    }
    Cell(p_) = c;
    console::Write(std::string(1, c));
    ++p_;
    PlaceCursor();
  }

  int x_, y_;
  // The caller's own string, which must outlive the edit.
  std::string& text_;
  int width_;
  const std::string entry_;
  std::string cells_;   // the text's buffer: cells 1 to width, and any characters behind them
  int p_ = 1;
  bool insert_ = false;   // every edit starts in overtype
};

}  // namespace

void EditField(int column, int row, std::string& text, int width) {
  const std::uint8_t attribute = console::Attribute();
  const int cursorColumn = console::WhereX();
  const int cursorRow = console::WhereY();
  // A negative width would turn into a huge size in the casts below.
  width = std::clamp(width, 0, 255);
  FieldEdit(column, row, text, width).Run();
  console::GotoXY(column, row);
  SetColours(FieldEditorColours().normalFg, FieldEditorColours().normalBg);
  console::Write(std::string(static_cast<std::size_t>(width), ' '));
  console::GotoXY(column, row);
  console::Write(text.substr(0, static_cast<std::size_t>(width)));
  console::GotoXY(cursorColumn, cursorRow);
  console::SetAttribute(attribute);
}

void EditFieldHere(std::string& text, int width) { EditField(console::WhereX(), console::WhereY(), text, width); }

// The text is cleared before the edit takes its copy, so Esc returns an empty text, not the former
// one.
void InputFieldHere(std::string& text, int width) {
  text.clear();
  EditFieldHere(text, width);
}

}  // namespace dvu
