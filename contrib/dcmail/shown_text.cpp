// crashmail's output mapped and split into lines.
#include "contrib/dcmail/shown_text.h"

#include <cstdint>

#include "platform/cp437.h"

namespace dcmail {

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

void OutputLines::Keep(std::vector<std::string>& finished) {
  finished.push_back(pending_);
  if (lines_.size() == MaxLines) {
    lines_.erase(lines_.begin());
    ++dropped_;
  }
  lines_.push_back(pending_);
  pending_.clear();
}

std::vector<std::string> OutputLines::Add(std::string_view piece) {
  std::vector<std::string> finished;
  for (char c : piece) {
    if (c == '\n') {
      Keep(finished);
    } else if (c == '\r') {
      pending_.clear();
    } else {
      if (pending_.size() < MaxLineBytes) pending_ += c;
    }
  }
  return finished;
}

std::vector<std::string> OutputLines::Finish() {
  std::vector<std::string> finished;
  if (!pending_.empty()) Keep(finished);
  pending_.clear();
  return finished;
}

}  // namespace dcmail
