// The crashmail prefs file: its words split as crashmail splits them, double quotes kept together.
#include "contrib/dcmail/prefs.h"

#include <algorithm>

#include "platform/ascii_case.h"

namespace dcmail {
namespace {

// CR separates words as blanks do, so the last word of a CRLF line does not end in it. A quote
// counts only at the start of a word: ab"c d" gives ab"c and d".
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i == line.size()) break;
    if (line[i] == '"') {
      std::size_t close = line.find('"', i + 1);
      // Without a closing quote the word runs to the end of the line. An empty pair of quotes
      // still gives a word, an empty one, so the words after it keep their positions.
      if (close == std::string_view::npos) close = line.size();
      words.emplace_back(line.substr(i + 1, close - i - 1));
      i = close == line.size() ? close : close + 1;
    } else {
      std::size_t end = i;
      while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
      words.emplace_back(line.substr(i, end - i));
      i = end;
    }
  }
  return words;
}

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (host::UpperAscii(a[i]) != host::UpperAscii(b[i])) return false;
  }
  return true;
}

}  // namespace

Prefs ParsePrefs(std::string_view text) {
  Prefs prefs;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    start = end == std::string_view::npos ? text.size() : end + 1;
    std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == ';') continue;
    // Only the first 13 characters are compared, the length of the keyword, so whatever follows on
    // the line makes no difference. A shorter line fails on its length.
    if (SameWord(line.substr(first, 13), "MSG_HIGHWATER")) prefs.messageHighWater = true;
    std::vector<std::string> words = Words(line);
    // "AREA FIDO.CHAT 2:250/12 MSG /mail/chat" gives tag, aka and directory from words 1, 2 and 4.
    // An AREA line that does not fit this form leaves only its tag, in otherAreas.
    if (words.size() >= 5 && SameWord(words[0], "AREA") && SameWord(words[3], "MSG")) {
      prefs.areas.push_back({words[1], words[2], words[4]});
    } else if (words.size() >= 2 && SameWord(words[0], "AREA")) {
      prefs.otherAreas.push_back(words[1]);
    } else if (words.size() >= 2) {
      const struct { const char* keyword; std::string* into; } paths[] = {
          {"INBOUND", &prefs.inbound}, {"OUTBOUND", &prefs.outbound}, {"PACKETDIR", &prefs.packetDirectory},
          {"TEMPDIR", &prefs.tempDirectory},
          {"DUPEFILE", &prefs.dupeFile}, {"STATSFILE", &prefs.statsFile}};
      for (const auto& path : paths) {
        // A later line with the same keyword replaces the earlier path, unlike AKA below, where
        // the first one stays.
        if (SameWord(words[0], path.keyword)) *path.into = words[1];
      }
      if (SameWord(words[0], "AKA") && prefs.aka.empty()) prefs.aka = words[1];
      if (SameWord(words[0], "DUPEFILE") && words.size() >= 3) {
        std::int64_t number = 0;
        for (char c : words[2]) {
          if (c < '0' || c > '9') break;
          // Reading stops at the first character that is no digit: "1000x" gives 1000, "x" gives
          // 0. The cap is applied at each digit, so the multiplication by ten cannot overflow
          // however long the number is.
          number = std::min<std::int64_t>(number * 10 + (c - '0'), 1'000'000'000'000);
        }
        prefs.dupeBuffer = number;
      }
    }
  }
  return prefs;
}

}  // namespace dcmail
