// A command's output on the console, byte by byte as glyphs.
#include "platform/command_text.h"

#include <string>

#include "platform/console.h"

namespace host {

void ShowCommandText(std::string_view bytes) {
  std::string glyphs;
  auto flush = [&glyphs] {
    if (!glyphs.empty()) console::Write(glyphs);
    glyphs.clear();
  };
  for (char byte : bytes) {
    if (byte == '\n') {
      flush();
      console::NewLine();
    } else if (byte == '\r') {
      continue;   // the line's end comes with its line feed
    } else if (byte == '\t') {
      flush();
      const int spaces = 8 - (console::WhereX() - 1) % 8;
      console::Write(std::string(static_cast<std::size_t>(spaces), ' '));
    } else {
      glyphs += byte;
    }
  }
  flush();
}

}  // namespace host
