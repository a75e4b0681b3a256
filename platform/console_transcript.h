// The console as a plain transcript (cron, a pipe, a file): lines of UTF-8 text, no escape sequences.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace host {

// Keeps the line being written, column by column as it stands on the screen, and hands it on
// when it is ended or left. Cell writes and screen clears never reach it; colours are dropped.
class Transcript {
 public:
  explicit Transcript(std::function<void(std::string_view)> sink) : sink_(std::move(sink)) {}

  void Glyph(int column, std::uint8_t character);   // column in the line, 1-based
  void ClearToEnd(int column);
  void EndLine();     // NewLine: the line is written, an empty one too
  void LeaveLine();   // the cursor left the row: the line is written unless it shows nothing

 private:
  void Emit();

  std::function<void(std::string_view)> sink_;
  std::string line_;   // CP437 glyphs of the current line from column 1
};

}  // namespace host
