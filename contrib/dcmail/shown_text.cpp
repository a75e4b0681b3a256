// crashmail's output mapped and split into lines.
#include "contrib/dcmail/shown_text.h"

#include <cstdint>

#include "platform/cp437.h"

namespace dcmail {

// Works byte by byte and knows no UTF-8, so it is for raw bytes and must not run twice: the
// several bytes of a glyph made by the first pass would each be drawn as a glyph by the second.
std::string ShownText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    auto byte = static_cast<std::uint8_t>(c);
    if (byte == '\t') {
      out += ' ';
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      host::cp437::AppendGlyph(out, byte);
    }
  }
  return out;
}

namespace {

// The length of the valid UTF-8 sequence (of a character from U+0080 on) at the start of text, or 0.
std::size_t Utf8Length(std::string_view text) {
  auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  std::uint8_t lead = byte(0);
  std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 0;
  // Leads F5 to FF were given length 3 by the test for E0 and above, so they are refused here. The
  // size test keeps byte(k) inside the text for the checks that follow.
  if (lead >= 0xF5 || length == 0 || text.size() < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
  }
  if (length == 3 && lead == 0xE0 && byte(1) < 0xA0) return 0;   // overlong
  if (length == 3 && lead == 0xED && byte(1) >= 0xA0) return 0;  // surrogates
  if (length == 4 && lead == 0xF0 && byte(1) < 0x90) return 0;   // overlong
  if (length == 4 && lead == 0xF4 && byte(1) >= 0x90) return 0;  // past U+10FFFF
  // C1 controls (U+0080 to U+009F) are no text either
  if (length == 2 && lead == 0xC2 && byte(1) < 0xA0) return 0;
  return length;
}

}  // namespace

// Unlike ShownText, a tab is drawn as its glyph here and not turned into a blank.
std::string SafeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t k = 0; k < text.size();) {
    auto byte = static_cast<std::uint8_t>(text[k]);
    if (byte >= 0x20 && byte < 0x7F) {
      out += text[k++];
      continue;
    }
    // Length 0 covers ASCII control bytes, DEL and broken sequences. Just one byte is then drawn,
    // and the scan goes on at the next, so a valid sequence after a stray byte is still kept.
    std::size_t length = byte >= 0x80 ? Utf8Length(text.substr(k)) : 0;
    if (length > 0) {
      out.append(text.substr(k, length));
      k += length;
    } else {
      host::cp437::AppendGlyph(out, byte);
      ++k;
    }
  }
  return out;
}

void OutputLines::Keep(std::vector<std::string>& finished) {
  finished.push_back(pending_);
  if (lines_.size() == MaxLines) {
    lines_.erase(lines_.begin());
    ++dropped_;
  }
  lines_.push_back(pending_);
  pending_.clear();
}

// An unfinished line waits in pending_ between calls, so the pieces "ab" and "c\n" give the one
// line "abc".
std::vector<std::string> OutputLines::Add(std::string_view piece) {
  std::vector<std::string> finished;
  for (char c : piece) {
    if (c == '\n') {
      Keep(finished);
    } else if (c == '\r') {
      pending_.clear();
    } else {
      // Bytes past the limit are discarded, not wrapped to a new line, until a newline or CR
      // starts afresh.
      if (pending_.size() < MaxLineBytes) pending_ += c;
    }
  }
  return finished;
}

// To be called when the output has ended; output that closed with a newline yields nothing more.
std::vector<std::string> OutputLines::Finish() {
  std::vector<std::string> finished;
  if (!pending_.empty()) Keep(finished);
  pending_.clear();
  return finished;
}

}  // namespace dcmail
