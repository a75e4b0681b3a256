// Oneliners shown in colour: "|" and the code after it select the foreground and are not shown.
#include "utilities/oneliners/pipe_colours.h"

#include <array>
#include <string>

#include "common/pipe_codes.h"
#include "platform/console.h"
#include "utilities/shell/console_library.h"

namespace dvu {

std::optional<std::uint8_t> PipeCodeColour(char code) {
  static constexpr std::array<std::uint8_t, 10> Numbered = {15, 7, 7, 15, 15, 15, 112, 7, 143, 7};
  // A letter is the colour of its place among the code letters.
  std::size_t at = bbs::PipeCodeLetters.find(code);
  if (at != std::string_view::npos) return static_cast<std::uint8_t>(at);
  if (code >= '0' && code <= '9') return Numbered[static_cast<std::size_t>(code - '0')];
  auto byte = static_cast<unsigned char>(code);
  if (byte <= 9) return Numbered[byte];
  return std::nullopt;
}

void WritePipeCoded(std::string_view text) {
  std::string run;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '|') {
      run += text[i];
      continue;
    }
    if (!run.empty()) host::console::Write(run);
    run.clear();
    // The character after "|" is taken as a code whatever it is; a "|" at the very end is dropped.
    if (i + 1 >= text.size()) break;
    ++i;
    if (std::optional<std::uint8_t> colour = PipeCodeColour(text[i])) SetTextColour(*colour);
  }
  if (!run.empty()) host::console::Write(run);
}

}  // namespace dvu
