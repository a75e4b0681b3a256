// Splitting a stored message's text into the lines of a message base: at CR, or wrapped at 79.
#include "echomail/toss_text.h"

namespace echo {

std::vector<std::string> SplitTossedText(std::string_view text) {
  std::size_t end = text.find('\x1A');
  if (end != std::string_view::npos) text = text.substr(0, end);
  std::vector<std::string> lines;
  std::string carry;
  std::size_t next = 0;
  while (next < text.size()) {
    std::string line = std::move(carry);
    carry.clear();
    while (line.size() < TossLineWidth && next < text.size()) {
      char c = text[next++];
      line += c;
      if (c == '\r') break;
    }
    if (!line.empty() && line.back() != '\r') {
      std::size_t blank = line.rfind(' ');
      // 1-based position j of the blank: not the last place, and past half the line.
      if (blank != std::string::npos && blank + 1 < line.size() && blank + 1 > line.size() / 2) {
        carry = line.substr(blank + 1);
        line.resize(blank);
      }
    }
    // The NUL that closes a stored message's text after its last CR is no line of its own.
    bool closingNul = next >= text.size() && carry.empty() && line.find_first_not_of('\0') == std::string::npos;
    if (!closingNul) lines.push_back(std::move(line));
  }
  // Words carried from the last line are kept; the NUL that ends most texts is no word.
  if (carry.find_first_not_of('\0') != std::string::npos) lines.push_back(std::move(carry));
  return lines;
}

bool IsControlLine(std::string_view line) {
  std::size_t soh = line.find('\x01');
  return soh != std::string_view::npos && soh < 5;
}

}  // namespace echo
