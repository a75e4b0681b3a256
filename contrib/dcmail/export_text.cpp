// The bytes of an exported message made ready for crashmail: kludge lines and the end of the text.
#include "contrib/dcmail/export_text.h"

#include <cstdio>

#include "common/le_fields.h"
#include "common/stored_message.h"

namespace dcmail {
namespace {

// Works on a whole stored message held in memory: tests whether it is an unsent export, whether it
// has a message id and whether its text is ended, and builds a completed copy. The tests and
// MakeReady share the header offsets and TextEnd, which leaves one closing NUL out of the text.
// MakeReady does not look for an existing id, so HasMessageId has to be asked before a serial is
// passed. The address and pattern helpers at the end stand apart from the message bytes.
constexpr std::size_t HeaderSize = sizeof(bbs::StoredMessageHeader);
constexpr std::size_t AttributeOffset = offsetof(bbs::StoredMessageHeader, Attribute);
// d_echo's text opens with CR LF, then the PID line.
constexpr std::size_t PidOffset = HeaderSize + 2;

// Joins the bytes low one first; the unsigned casts stop a byte above 0x7F from being
// sign-extended. The message must reach past the attribute word, which IsUnsentExport checks
// beforehand.
std::uint16_t AttributeOf(std::string_view message) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(message[AttributeOffset]) |
                                    (static_cast<unsigned char>(message[AttributeOffset + 1]) << 8));
}

// The end of the text: the size without the closing NUL.
std::size_t TextEnd(std::string_view message) {
  return !message.empty() && message.back() == '\0' ? message.size() - 1 : message.size();
}

bool ReadNumber(std::string_view& text, unsigned long& value) {
  std::size_t digits = 0;
  value = 0;
  // Stops after six digits, so the value cannot overflow; a seventh digit stays in the text and
  // fails the caller's separator test.
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9' && digits < 6) {
    value = value * 10 + static_cast<unsigned long>(text[digits] - '0');
    ++digits;
  }
  if (digits == 0) return false;
  text.remove_prefix(digits);
  return true;
}

}  // namespace

bool IsExport(std::string_view message) {
  if (message.size() < PidOffset + bbs::ExportPidStart.size()) return false;
  if ((AttributeOf(message) & bbs::LocalAttribute) == 0) return false;
  return message.substr(HeaderSize, 2) == "\r\n" && message.substr(PidOffset, bbs::ExportPidStart.size()) == bbs::ExportPidStart;
}

bool IsUnsentExport(std::string_view message) {
  return IsExport(message) && (AttributeOf(message) & bbs::SentAttribute) == 0;
}

bool HasMessageId(std::string_view message) {
  std::size_t at = HeaderSize;
  const std::size_t end = TextEnd(message);
  while (at < end) {
    std::size_t lineEnd = message.find('\r', at);
    if (lineEnd == std::string_view::npos || lineEnd > end) lineEnd = end;
    std::string_view line = message.substr(at, lineEnd - at);
    // Lines are split at CR, so the LF of a CR LF pair turns up at the start of the next piece.
    if (!line.empty() && line.front() == '\n') line.remove_prefix(1);
    // Empty lines are passed over, among them the one d_echo's opening CR LF makes. Stopping here
    // keeps a MSGID quoted in the body from counting.
    if (!line.empty() && line.front() != '\x01') return false;   // the first line of the message itself
    if (line.substr(0, 7) == "\x01MSGID:") return true;
    at = lineEnd + 1;
  }
  return false;
}

bool IsEnded(std::string_view message) {
  std::size_t end = TextEnd(message);
  return end > HeaderSize && message[end - 1] == '\r';
}

std::string OriginLine(std::string_view origin, std::string_view address) {
  // The fixed characters take 14 of the 79 columns: a 7-character address leaves 58 for the
  // origin. The comparison comes first because the unsigned subtraction would wrap for a long
  // address; at least one origin character is then allowed.
  std::size_t room = 79 - 14 > address.size() + 1 ? 79 - 14 - address.size() : 1;
  return " * Origin: " + std::string(origin.substr(0, room)) + " (" + std::string(address) + ")";
}

std::string MakeReady(std::string_view message, const ReadyLines& lines, std::string_view msgidAddress,
                      std::optional<std::uint32_t> serial) {
  const std::size_t end = TextEnd(message);
  std::string out;
  out.reserve(message.size() + 160);
  std::size_t copied = 0;
  if (serial) {
    // after the PID line, with the PID line's own line end
    std::size_t pidEnd = message.find('\r', PidOffset);
    if (pidEnd == std::string_view::npos || pidEnd >= end) pidEnd = end;
    std::size_t after = pidEnd < end ? pidEnd + 1 : end;
    std::string_view lineEnd = "\r";
    if (after < end && message[after] == '\n') {
      ++after;
      lineEnd = "\r\n";
    }
    out.append(message.substr(0, after));
    // A PID line that runs to the end of the text has no CR of its own, and the MSGID would
    // otherwise join it.
    if (after == end && pidEnd == end) out += '\r';
    // Eight hex digits and the terminating NUL; serial 255 becomes 000000ff.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(*serial));
    out += "\x01MSGID: ";
    out += msgidAddress;
    out += ' ';
    out += hex;
    out += lineEnd;
    copied = after;
  }
  // The remainder goes over unchanged, closing NUL included, so a second pass adds no further tear
  // or origin line.
  if (IsEnded(message)) {
    out.append(message.substr(copied));
    return out;
  }
  // Copies up to the NUL only, since the end lines must come before it; a new NUL is added last.
  out.append(message.substr(copied, end - copied));
  out += '\r';
  if (lines.endLines) {
    if (!lines.tearLine.empty()) out += lines.tearLine + "\r";
    if (!lines.origin.empty()) out += OriginLine(lines.origin, lines.address) + "\r";
  }
  out += '\0';
  return out;
}

std::string MessageIdAddress(std::string_view address) {
  std::string_view rest = address.substr(0, address.find('@'));
  unsigned long zone = 0, net = 0, node = 0, point = 0;
  if (!ReadNumber(rest, zone) || rest.empty() || rest.front() != ':') return {};
  rest.remove_prefix(1);
  if (!ReadNumber(rest, net) || rest.empty() || rest.front() != '/') return {};
  rest.remove_prefix(1);
  if (!ReadNumber(rest, node)) return {};
  if (!rest.empty()) {
    if (rest.front() != '.') return {};
    rest.remove_prefix(1);
    if (!ReadNumber(rest, point) || !rest.empty()) return {};
  }
  // Six digits can still exceed 16 bits. Zone 0 is refused, while net and node may be 0:
  // "2:250/1.0@net" gives "2:250/1".
  if (zone == 0 || zone > 65535 || net > 65535 || node > 65535 || point > 65535) return {};
  std::string out = std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node);
  if (point != 0) out += "." + std::to_string(point);
  return out;
}

namespace {

// The length of the pattern element at the start of pattern ("a", "?", "[a-z]", "\\*"), and
// whether it takes the character c.
std::size_t MatchOne(std::string_view pattern, char c, bool& takes) {
  char p = pattern.front();
  if (p == '?') {
    takes = true;
    return 1;
  }
  if (p == '[') {
    std::size_t close = pattern.find(']', 2);
    if (close != std::string_view::npos) {
      std::string_view set = pattern.substr(1, close - 1);
      bool negate = !set.empty() && (set.front() == '!' || set.front() == '^');
      if (negate) set.remove_prefix(1);
      bool found = false;
      for (std::size_t i = 0; i < set.size(); ++i) {
        if (i + 2 < set.size() && set[i + 1] == '-') {
          if (c >= set[i] && c <= set[i + 2]) found = true;
          i += 2;
        } else if (set[i] == c) {
          found = true;
        }
      }
      takes = found != negate;
      return close + 1;
    }
  }
  if (p == '\\' && pattern.size() > 1) {
    takes = pattern[1] == c;
    return 2;
  }
  takes = p == c;
  return 1;
}

}  // namespace

// A star takes as little as it can, and only the last star seen is ever widened: when the rest
// fails, the text moves on by one after that star's start. An earlier star never needs widening
// (what the later star takes covers it), so the time is the pattern's length times the text's.
bool MatchesShellPattern(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0;
  std::size_t starPattern = std::string_view::npos, starText = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starPattern = ++p;
      starText = t;
      continue;
    }
    if (p < pattern.size()) {
      bool takes = false;
      std::size_t length = MatchOne(pattern.substr(p), text[t], takes);
      if (takes) {
        p += length;
        ++t;
        continue;
      }
    }
    if (starPattern == std::string_view::npos) return false;
    p = starPattern;
    t = ++starText;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace dcmail
