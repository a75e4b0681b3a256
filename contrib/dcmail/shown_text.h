// crashmail's output as dcmail shows it: a stranger's bytes (area tags and names from packets)
// drawn as the PC draws them, so that no control byte or escape sequence reaches a terminal or a
// log, and the progress that crashmail rewrites in place with CR kept as its last form.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dcmail {

// The bytes of one line as UTF-8 text: printable ASCII as it is, a tab as a blank, every other
// byte (control bytes, DEL, the upper half) as its CP437 glyph.
std::string ShownText(std::string_view bytes);

// Text for the screen and the logs that may hold a stranger's bytes beside UTF-8 made by
// ShownText: valid UTF-8 sequences are kept, every control byte and every byte that starts no
// valid sequence is drawn as its CP437 glyph.
std::string SafeText(std::string_view text);

// Output split into lines as it comes in pieces. A CR starts its line again (what follows
// overwrites it); each line is cut at MaxLineBytes, and only the last MaxLines lines are kept
// (the number dropped is counted).
class OutputLines {
 public:
  static constexpr std::size_t MaxLineBytes = 1024;
  static constexpr std::size_t MaxLines = 2000;

  // Takes a piece; each line it finishes is kept (raw bytes) and returned, for showing at once.
  std::vector<std::string> Add(std::string_view piece);
  // The unfinished last line, if any, as a finished one.
  std::vector<std::string> Finish();

  const std::vector<std::string>& Lines() const { return lines_; }
  std::size_t Dropped() const { return dropped_; }

 private:
  void Keep(std::vector<std::string>& finished);
  std::string pending_;
  std::vector<std::string> lines_;
  std::size_t dropped_ = 0;
};

}  // namespace dcmail
