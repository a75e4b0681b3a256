// What makes one of d_echo's exported messages ready for crashmail's SCAN, on its bytes alone:
// a MSGID kludge after the PID line when it has none, and the end of its text (a CR after its
// last line, where crashmail would otherwise write SEEN-BY, then the tear and origin lines).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dcmail {

// N.MSG as d_echo's SCAN writes it: a header with Local set and Sent clear, the text opening
// with CR LF and d_echo's PID line.
bool IsUnsentExport(std::string_view message);

// One of d_echo's exports, sent or not (Local set, the text opening with d_echo's PID line).
bool IsExport(std::string_view message);

// Whether the kludge lines at the top of the text hold a MSGID.
bool HasMessageId(std::string_view message);

// Whether the text is ended already (a CR before the closing NUL): a file made ready before whose
// renaming was all that was left.
bool IsEnded(std::string_view message);

struct ReadyLines {
  std::string tearLine;   // "--- D_Echo 1.90", empty for none
  std::string origin;     // the text of the origin line, empty for none
  std::string address;    // the address of the origin line
  bool endLines = true;   // false: the area gets neither line
};

// " * Origin: <origin> (<address>)", the origin text cut so the line stays within 79 characters.
std::string OriginLine(std::string_view origin, std::string_view address);

// The message made ready: "\x01MSGID: <msgidAddress> <serial>" after the PID line when a serial
// is given, and unless IsEnded the end of the text with the lines asked for.
std::string MakeReady(std::string_view message, const ReadyLines& lines, std::string_view msgidAddress,
                      std::optional<std::uint32_t> serial);

// An address as zone:net/node[.point] (a domain after "@" and a point 0 dropped); empty when the
// text is no such address.
std::string MessageIdAddress(std::string_view address);

// A shell pattern ("FIDO.*", "LOCAL.?", "[AB]*") matched against a whole area tag.
bool MatchesShellPattern(std::string_view pattern, std::string_view text);

}  // namespace dcmail
