// The console as a plain transcript: every row of text once, as it stood when it was finished.
#include "platform/console_transcript.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/run_lines.h"

namespace host {

namespace {

bool Blank(std::uint8_t glyph) { return glyph == ' ' || glyph == '\0'; }

}  // namespace

void Transcript::Row::RecountUnsent() {
  unsent = std::any_of(cells.begin(), cells.end(), [](const Text& text) { return text.unsent; });
}

Transcript::Row* Transcript::At(int row) {
  if (row < 1 || row > TextScreen::Rows) return nullptr;
  return &rows_[static_cast<std::size_t>(row - 1)];
}

void Transcript::Glyph(int column, int row, int windowLeft, std::uint8_t character) {
  Row* line = At(row);
  if (!line || column < 1 || column > TextScreen::Columns) return;
  if (!line->Unsent() || windowLeft < line->left) line->left = windowLeft;
  line->cells[static_cast<std::size_t>(column - 1)] = Text{character, true};
  line->unsent = true;
}

void Transcript::ClearToEnd(int column, int lastColumn, int row) {
  Row* line = At(row);
  if (!line) return;
  for (int c = std::max(column, 1); c <= std::min(lastColumn, TextScreen::Columns); ++c) {
    Text& text = line->cells[static_cast<std::size_t>(c - 1)];
    if (text.character != 0) text.character = ' ';
  }
}

// A finished row, or one that leaves the screen, brings out the unsent rows above it first, as
// the screen shows them: a header the program moved on from, a table above its last line.
void Transcript::SendAbove(int row) {
  for (int above = 1; above < row && above <= TextScreen::Rows; ++above) {
    Row& line = rows_[static_cast<std::size_t>(above - 1)];
    if (line.Unsent()) Send(line, false);
  }
}

void Transcript::EndLine(int row) {
  Row* line = At(row);
  if (!line) return;
  SendAbove(row);
  Send(*line, true);
}

void Transcript::FinishRow(int row) {
  Row* line = At(row);
  if (!line || !line->Unsent()) return;
  SendAbove(row);
  Send(*line, false, true);
}

void Transcript::Leave(Rect area) {
  for (int row = area.y1; row <= area.y2; ++row) {
    Row* line = At(row);
    if (!line) continue;
    if (line->Unsent()) {
      SendAbove(row);
      Send(*line, false);
    }
    for (int c = std::max(area.x1, 1); c <= std::min(area.x2, TextScreen::Columns); ++c) {
      line->cells[static_cast<std::size_t>(c - 1)] = Text{};
    }
  }
}

void Transcript::Overwrite(int column, int row) { Leave(Rect{column, row, column, row}); }

void Transcript::Scroll(Rect window) {
  Row* top = At(window.y1);
  if (!top) return;
  if (top->Unsent()) {
    SendAbove(window.y1);
    Send(*top, false);
  }
  const int first = std::max(window.x1, 1);
  const int last = std::min(window.x2, TextScreen::Columns);
  const bool wholeRows = first == 1 && last == TextScreen::Columns;
  for (int row = window.y1; row < window.y2; ++row) {
    Row* line = At(row);
    Row* below = At(row + 1);
    if (!line || !below) break;
    for (int c = first; c <= last; ++c) {
      line->cells[static_cast<std::size_t>(c - 1)] = below->cells[static_cast<std::size_t>(c - 1)];
    }
    line->left = below->left;
    if (wholeRows) line->unsent = below->unsent;
    else if (line->unsent || below->unsent) line->RecountUnsent();
  }
  if (Row* bottom = At(window.y2)) {
    for (int c = first; c <= last; ++c) bottom->cells[static_cast<std::size_t>(c - 1)] = Text{};
    if (wholeRows) bottom->unsent = false;
    else if (bottom->unsent) bottom->RecountUnsent();
  }
}

void Transcript::Finish() {
  for (Row& row : rows_) {
    if (row.Unsent()) Send(row, false);
  }
}

void Transcript::Note(std::string_view text) {
  EmitPending();
  Emit(std::string(text));
}

void Transcript::SetBrief(std::function<bool(std::string_view glyphs)> idle) {
  brief_ = true;
  idle_ = std::move(idle);
}

void Transcript::Keep(int row) {
  if (Row* line = At(row)) line->keep = true;
}

void Transcript::Opening(std::string_view line) {
  if (brief_) {
    pending_ = std::string(line);
    return;
  }
  Emit(std::string(line));
}

void Transcript::Closing(std::string_view line, std::string_view oneLine) {
  if (!pending_.empty()) {
    pending_.clear();
    Emit(std::string(oneLine));
    return;
  }
  Emit(std::string(line));
}

void Transcript::Failure(std::string_view line, bool copy) {
  if (!brief_) return;
  EmitPending();
  if (copy) Emit(std::string(line));
}

void Transcript::EmitPending() {
  if (pending_.empty()) return;
  std::string opening = std::move(pending_);
  pending_.clear();
  SetPendingOpeningAtSignal(false);   // an end by signal now writes its closing line alone
  Emit(std::move(opening));
}

// The row from the left edge of its window, with its trailing blanks dropped; a NUL cell shows
// as a blank. It stays on the screen, now sent.
// In the brief form a row goes out only when kept, or as a finished item that did not end idle.
void Transcript::Send(Row& row, bool evenEmpty, bool finishedItem) {
  const auto from = static_cast<std::size_t>(std::min(row.left, TextScreen::Columns + 1) - 1);
  std::size_t end = row.cells.size();
  while (end > from && Blank(row.cells[end - 1].character)) --end;
  for (Text& text : row.cells) text.unsent = false;
  row.unsent = false;
  const bool kept = row.keep;
  row.keep = false;
  if (end <= from && (!evenEmpty || brief_)) return;
  std::string bytes;
  for (std::size_t i = from; i < end; ++i) {
    const std::uint8_t character = row.cells[i].character;
    bytes.push_back(static_cast<char>(Blank(character) ? ' ' : character));
  }
  if (brief_) {
    const bool idle = idle_ && idle_(bytes);
    if (!kept && !(finishedItem && !idle)) return;
    EmitPending();
  }
  std::string glyphs;
  for (char byte : bytes) cp437::AppendGlyph(glyphs, static_cast<std::uint8_t>(byte));
  Emit(std::move(glyphs));
}

void Transcript::Emit(std::string text) {
  text += '\n';
  if (sink_) sink_(text);
}

}  // namespace host
