// Pipe colour codes in the board's texts: recognising, counting and removing them.
#include "common/pipe_codes.h"

namespace bbs {

// Decides what counts as a colour code and removes or counts such codes. StripPipeCodes and
// PipeCodeCount scan left to right and both ask PipeCodeAt, so they agree on every text.
bool IsPipeCode(std::uint8_t character) {
  if (character <= 9) return true;
  if (character >= '0' && character <= '9') return true;
  return PipeCodeLetters.find(static_cast<char>(character)) != std::string_view::npos;
}

bool PipeCodeAt(std::string_view text, std::size_t i) {
  return text[i] == '|' && i + 1 < text.size() && IsPipeCode(static_cast<std::uint8_t>(text[i + 1]));
}

std::string StripPipeCodes(std::string_view text) {
  std::string stripped;
  stripped.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (PipeCodeAt(text, i)) {
      // Steps over the code character as well; "||1" keeps its first bar and loses "|1".
      ++i;
      continue;
    }
    stripped += text[i];
  }
  return stripped;
}

std::size_t PipeCodeCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (PipeCodeAt(text, i)) {
      ++count;
      ++i;
    }
  }
  return count;
}

}  // namespace bbs
