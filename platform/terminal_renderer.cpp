// What a terminal is sent: streamed lines before the alternate screen, changed cells inside it.
#include "platform/terminal_renderer.h"

#include "platform/cp437.h"

namespace host {

namespace {

// PC colour numbers (blue 1, green 2, cyan 3, red 4 ...) to the ANSI order (red 1, green 2 ...).
constexpr int AnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendNumber(std::string& out, int number) { out += std::to_string(number); }

}  // namespace

std::string TerminalRenderer::TakeOutput() {
  std::string taken;
  taken.swap(out_);
  return taken;
}

std::string TerminalRenderer::AttributeSequence(std::uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  std::string sequence = "\x1b[0;";
  if (attribute & 0x80) sequence += "5;";
  AppendNumber(sequence, (foreground < 8 ? 30 : 90) + AnsiColour[foreground & 7]);
  sequence += ';';
  AppendNumber(sequence, 40 + AnsiColour[background]);
  sequence += 'm';
  return sequence;
}

void TerminalRenderer::SetAttribute(std::uint8_t attribute) {
  if (attribute_ == attribute) return;
  out_ += AttributeSequence(attribute);
  attribute_ = attribute;
  coloured_ = true;
}

void TerminalRenderer::PutGlyph(std::uint8_t character) { cp437::AppendGlyph(out_, character); }

// Line mode moves are relative to where the terminal's cursor is: down by line feeds (which
// scroll like the text does), up by CUU, along the line by CR or CHA.
void TerminalRenderer::LineMoveTo(int column, int row) {
  if (line_.row == 0) line_ = {1, row};
  if (row > line_.row) {
    out_ += '\r';
    out_.append(static_cast<std::size_t>(row - line_.row), '\n');
    line_ = {1, row};
  } else if (row < line_.row) {
    out_ += "\x1b[";
    AppendNumber(out_, line_.row - row);
    out_ += 'A';
    line_.row = row;
    line_.column = 0;   // after a pending wrap the column is not certain
  }
  if (line_.column == column) return;
  if (column == 1) {
    out_ += '\r';
  } else {
    out_ += "\x1b[";
    AppendNumber(out_, column);
    out_ += 'G';
  }
  line_.column = column;
}

void TerminalRenderer::LineGlyph(int column, int row, Cell cell) {
  LineMoveTo(column, row);
  SetAttribute(cell.attribute);
  PutGlyph(cell.character);
  ++line_.column;
}

void TerminalRenderer::LineNewLine(int column, int row) {
  (void)column;
  out_ += "\r\n";
  line_ = {1, row};
}

void TerminalRenderer::LineClearToEnd(int column, int row, std::uint8_t attribute) {
  LineMoveTo(column, row);
  SetAttribute(attribute);
  out_ += "\x1b[K";
}

void TerminalRenderer::EnterFullScreen() {
  if (mode_ == Mode::FullScreen) return;
  out_ += "\x1b[?1049h";
  savedLine_ = line_;
  mode_ = Mode::FullScreen;
  Invalidate();
}

// No wrapping at the right edge: a terminal narrower than the screen cuts rows off instead of
// pushing them into the next one.
void TerminalRenderer::Invalidate() {
  if (mode_ != Mode::FullScreen) return;
  out_ += "\x1b[?7l\x1b[0m\x1b[2J";
  attribute_.reset();
  cursor_ = {};
  for (auto& row : shown_) row.fill(std::nullopt);
}

void TerminalRenderer::LeaveFullScreen() {
  if (mode_ != Mode::FullScreen) return;
  notice_ = false;
  out_ += "\x1b[0m\x1b[?7h\x1b[?1049l";
  attribute_.reset();
  line_ = savedLine_;
  mode_ = Mode::Line;
}

void TerminalRenderer::ShowTooSmall(int columns, int rows) {
  if (mode_ != Mode::FullScreen) return;
  if (notice_ && noticeSize_ == Position{columns, rows}) return;
  std::string text = "Please make this terminal at least 80 x 25 (it is " + std::to_string(columns) + " x " +
                     std::to_string(rows) + ").";
  if (columns > 0 && text.size() > static_cast<std::size_t>(columns)) text.resize(static_cast<std::size_t>(columns));
  Invalidate();
  out_ += "\x1b[1;1H";
  out_ += text;
  cursor_ = {};
  notice_ = true;
  noticeSize_ = {columns, rows};
}

void TerminalRenderer::ShowScreenAgain() {
  if (!notice_) return;
  notice_ = false;
  Invalidate();
}

// A family name, alone or followed by its variant ("xterm-256color", "screen.xterm-256color").
bool TerminalRenderer::Understands(std::string_view term) {
  static constexpr std::string_view Families[] = {
      "xterm", "screen", "tmux", "linux", "vt100", "vt102", "vt220", "vt320", "vt420", "vt520", "ansi",
      "pcansi", "rxvt", "konsole", "gnome", "vte", "alacritty", "kitty", "foot", "st", "putty", "cygwin",
      "wezterm", "eterm", "contour", "mlterm", "terminator", "termite", "ms-terminal", "mintty", "cons25"};
  for (std::string_view family : Families) {
    if (term.substr(0, family.size()) != family) continue;
    if (term.size() == family.size()) return true;
    const char next = term[family.size()];
    if (next == '-' || next == '.' || next == '+') return true;
  }
  return false;
}

void TerminalRenderer::Render(const TextScreen& screen) {
  if (mode_ != Mode::FullScreen || notice_) return;
  for (int row = 1; row <= TextScreen::Rows; ++row) {
    auto& shownRow = shown_[static_cast<std::size_t>(row - 1)];
    for (int column = 1; column <= TextScreen::Columns; ++column) {
      const Cell cell = screen.At(column, row);
      auto& shown = shownRow[static_cast<std::size_t>(column - 1)];
      if (shown == cell) continue;
      if (!(cursor_ == Position{column, row})) {
        out_ += "\x1b[";
        AppendNumber(out_, row);
        out_ += ';';
        AppendNumber(out_, column);
        out_ += 'H';
      }
      SetAttribute(cell.attribute);
      PutGlyph(cell.character);
      shown = cell;
      // Past the last column the terminal waits to wrap: its cursor is no longer known.
      cursor_ = column < TextScreen::Columns ? Position{column + 1, row} : Position{};
    }
  }
  const Position wanted{screen.CursorColumn(), screen.CursorRow()};
  if (screen.CursorVisible() && !(cursor_ == wanted)) {
    out_ += "\x1b[";
    AppendNumber(out_, wanted.row);
    out_ += ';';
    AppendNumber(out_, wanted.column);
    out_ += 'H';
    cursor_ = wanted;
  }
  ShowCursor(screen.CursorVisible());
}

void TerminalRenderer::ShowCursor(bool visible) {
  if (cursorVisible_ == visible) return;
  out_ += visible ? "\x1b[?25h" : "\x1b[?25l";
  cursorVisible_ = visible;
}

void TerminalRenderer::Finish() {
  LeaveFullScreen();
  if (coloured_) {
    out_ += "\x1b[0m";
    attribute_.reset();
    coloured_ = false;
  }
  if (cursorVisible_ == false) ShowCursor(true);
}

std::string TerminalRenderer::EmergencyReset() const {
  std::string reset = "\x1b[0m\x1b[?25h";
  if (mode_ == Mode::FullScreen) reset += "\x1b[?7h\x1b[?1049l";
  return reset;
}

}  // namespace host
