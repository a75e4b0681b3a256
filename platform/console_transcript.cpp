// The console as a plain transcript: every line as it stands when it is ended or left.
#include "platform/console_transcript.h"

#include "platform/cp437.h"

namespace host {

namespace {

bool Blank(char glyph) { return glyph == ' ' || glyph == '\0'; }

}  // namespace

void Transcript::Glyph(int column, std::uint8_t character) {
  if (column < 1) return;
  const auto index = static_cast<std::size_t>(column - 1);
  if (line_.size() <= index) line_.resize(index + 1, ' ');
  line_[index] = static_cast<char>(character);
}

void Transcript::ClearToEnd(int column) {
  if (column < 1) return;
  const auto index = static_cast<std::size_t>(column - 1);
  if (line_.size() > index) line_.resize(index);
}

void Transcript::EndLine() { Emit(); }

void Transcript::LeaveLine() {
  for (char glyph : line_) {
    if (!Blank(glyph)) {
      Emit();
      return;
    }
  }
  line_.clear();
}

// Trailing blanks are dropped; a NUL cell shows as a blank.
void Transcript::Emit() {
  std::size_t end = line_.size();
  while (end > 0 && Blank(line_[end - 1])) --end;
  std::string text;
  text.reserve(end + 1);
  for (std::size_t i = 0; i < end; ++i) cp437::AppendGlyph(text, static_cast<std::uint8_t>(line_[i]));
  text += '\n';
  line_.clear();
  if (sink_) sink_(text);
}

}  // namespace host
