// dcmail.cfg read as the shell would read its assignments, without running anything.
#include "contrib/dcmail/settings_file.h"

namespace dcmail {
namespace {

// CR is a blank so that files with CR LF line ends read alike: the CR left in front of the newline
// is skipped as trailing space.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool IsNameStart(char c) { return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// One line: empty, a comment, or NAME=value. Returns the reason when it is none of these.
std::string ParseLine(std::string_view line, SettingsText& out) {
  // The whole line is searched before it is parsed, so control bytes are refused in comments and
  // quotes too. Byte 0x1B is reported as 0x1B, from digits[1] and digits[11].
  for (char c : line) {
    // Where char is signed, bytes from 0x80 on are negative and would pass for control bytes
    // without this cast.
    auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t' && c != '\r') || byte == 0x7F) {
      static const char digits[] = "0123456789ABCDEF";
      return std::string("a control byte 0x") + digits[byte >> 4] + digits[byte & 15] + " (write plain text)";
    }
  }
  std::size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i == line.size() || line[i] == '#') return {};
  // The seven characters include the blank after the word, so a line such as export=1 still sets a
  // name called export.
  if (line.substr(i, 7) == "export " || line.substr(i, 7) == "export\t") {
    i += 7;
    while (i < line.size() && IsBlank(line[i])) ++i;
  }
  std::size_t nameStart = i;
  if (i == line.size() || !IsNameStart(line[i])) return "not NAME=value";
  while (i < line.size() && IsNameChar(line[i])) ++i;
  // No blank may stand before the equals sign: "PREFS =x" is refused, as the name ends at the
  // blank.
  if (i == line.size() || line[i] != '=') return "not NAME=value";
  std::string name(line.substr(nameStart, i - nameStart));
  ++i;
  std::string value;
  // The value is joined from bare and quoted pieces up to the first blank outside quotes, so a'b
  // c'"d" gives "ab cd". A # inside the word belongs to it, and nothing after = gives an empty
  // value.
  while (i < line.size() && !IsBlank(line[i])) {
    char c = line[i++];
    if (c == '\'') {
      std::size_t close = line.find('\'', i);
      if (close == std::string_view::npos) return "a ' without its closing '";
      // Nothing is special between single quotes, so $, ` and backslash are copied as they are.
      value += line.substr(i, close - i);
      i = close + 1;
    } else if (c == '"') {
      for (;;) {
        if (i == line.size()) return "a \" without its closing \"";
        char d = line[i++];
        if (d == '"') break;
        if (d == '$' || d == '`') return "a $ or ` (dcmail expands nothing: write the value itself)";
        // Between double quotes a backslash disappears only before these four characters; "a\b"
        // keeps both the backslash and the b.
        if (d == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\' || line[i] == '$' || line[i] == '`')) {
          d = line[i++];
        }
        value += d;
      }
    } else if (c == '\\') {
      if (i == line.size()) return "a \\ at the end of the line";
      // Outside quotes a backslash makes the next character literal, even a blank.
      value += line[i++];
    } else if (c == '$' || c == '`') {
      return "a $ or ` (dcmail expands nothing: write the value itself)";
    } else if (c == ';' || c == '&' || c == '|' || c == '<' || c == '>' || c == '(' || c == ')') {
      return "a command after the value";
    } else {
      value += c;
    }
  }
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i < line.size() && line[i] != '#') return "more than one word after = (put the value in quotes)";
  // Stored only once the rest of the line has passed, so a bad line leaves no value behind.
  out.values[name] = value;
  return {};
}

}  // namespace

// Stops at the first bad line, with the values of the lines before it still in the result: a
// caller must look at badLine before using them.
SettingsText ParseSettingsText(std::string_view text) {
  SettingsText out;
  int number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    ++number;
    std::string why = ParseLine(line, out);
    if (!why.empty()) {
      out.badLine = number;
      out.why = why;
      return out;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace dcmail
