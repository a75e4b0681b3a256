// Terminal bytes to PC keys: CR, LF, DEL and the escape sequences of xterm, tmux and the Linux console.
#include "platform/key_decoder.h"

#include <string>

#include "platform/cp437.h"

namespace host {

namespace {

constexpr std::uint8_t Esc = 27;
constexpr std::size_t LongestSequence = 32;   // a longer one is no key of ours: dropped

Key Extended(std::uint8_t scanCode) { return Key{0, scanCode}; }

std::optional<Key> LetterKey(std::uint8_t final) {
  switch (final) {
    case 'A': return Extended(scan::Up);
    case 'B': return Extended(scan::Down);
    case 'C': return Extended(scan::Right);
    case 'D': return Extended(scan::Left);
    case 'H': return Extended(scan::Home);
    case 'F': return Extended(scan::End);
    default: return std::nullopt;
  }
}

std::optional<Key> TildeKey(const std::string& parameters) {
  if (parameters == "1" || parameters == "7") return Extended(scan::Home);
  if (parameters == "2") return Extended(scan::Insert);
  if (parameters == "3") return Extended(scan::Delete);
  if (parameters == "4" || parameters == "8") return Extended(scan::End);
  return std::nullopt;
}

std::optional<Key> ControlKey(std::uint8_t final) {
  switch (final) {
    case 'D': return Extended(scan::CtrlLeft);
    case 'C': return Extended(scan::CtrlRight);
    case 'F': return Extended(scan::CtrlEnd);
    default: return std::nullopt;
  }
}

int Utf8Length(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

void KeyDecoder::Feed(std::uint8_t byte, long nowMs) {
  Tick(nowMs);
  nowMs_ = nowMs;
  if (!sequence_.empty()) {
    ContinueSequence(byte);
    return;
  }
  if (byte == Esc) {
    Utf8AsKeys();
    lastWasCr_ = false;
    sequence_.push_back(byte);
    sequenceStartMs_ = nowMs;
    return;
  }
  Plain(byte);
}

void KeyDecoder::Tick(long nowMs) {
  if (!Pending() || nowMs - sequenceStartMs_ < EscapeTimeoutMs) return;
  SequenceAsKeys();
  Utf8AsKeys();
}

void KeyDecoder::Expire() {
  SequenceAsKeys();
  Utf8AsKeys();
}

void KeyDecoder::Finish() {
  SequenceAsKeys();
  Utf8AsKeys();
}

std::optional<Key> KeyDecoder::NextKey() {
  if (keys_.empty()) return std::nullopt;
  Key key = keys_.front();
  keys_.pop_front();
  return key;
}

bool KeyDecoder::Pending() const { return !sequence_.empty() || !utf8_.empty(); }

// A byte outside an escape sequence.
void KeyDecoder::Plain(std::uint8_t byte) {
  if (mode_ == Mode::Terminal && (!utf8_.empty() || Utf8Length(byte) > 0)) {
    Character(byte);
    return;
  }
  const bool afterCr = lastWasCr_;
  lastWasCr_ = byte == '\r';
  switch (byte) {
    case '\r': keys_.push_back(Key{13, 0}); return;
    case '\n':
      if (mode_ == Mode::Terminal) keys_.push_back(Key{10, 0});
      else if (!afterCr) keys_.push_back(Key{13, 0});
      return;
    case 0x7F:
    case 0x08: keys_.push_back(Key{8, 0}); return;
    case 0x00: keys_.push_back(Extended(3)); return;   // Ctrl+2, as the PC keyboard gives it
    default: keys_.push_back(Key{byte, 0}); return;
  }
}

// The bytes of one UTF-8 character typed on the terminal.
void KeyDecoder::Character(std::uint8_t byte) {
  if (utf8_.empty()) {
    utf8_.push_back(byte);
    utf8Expected_ = Utf8Length(byte);
    sequenceStartMs_ = nowMs_;
    return;
  }
  if ((byte & 0xC0) != 0x80) {   // not a continuation: what came so far stands as it is
    Utf8AsKeys();
    Plain(byte);
    return;
  }
  utf8_.push_back(byte);
  if (static_cast<int>(utf8_.size()) < utf8Expected_) return;
  char32_t character = utf8_.front() & (0x7F >> utf8_.size());
  for (std::size_t i = 1; i < utf8_.size(); ++i) character = (character << 6) | (utf8_[i] & 0x3Fu);
  utf8_.clear();
  lastWasCr_ = false;
  if (auto glyph = cp437::FromUnicode(character)) keys_.push_back(Key{*glyph, 0});
}

// Bytes of a character that did not complete are taken one by one, as typed.
void KeyDecoder::Utf8AsKeys() {
  std::deque<std::uint8_t> bytes;
  bytes.swap(utf8_);
  for (std::uint8_t byte : bytes) {
    lastWasCr_ = false;
    keys_.push_back(Key{byte, 0});
  }
}

void KeyDecoder::ContinueSequence(std::uint8_t byte) {
  const bool controlByte = byte < 0x20 || byte == 0x7F;
  if (sequence_.size() == 1) {
    if (byte == '[' || byte == 'O') {
      sequence_.push_back(byte);
      return;
    }
    keys_.push_back(Key{Esc, 0});   // ESC and a key of its own: a lone Esc, then that key
    sequence_.clear();
    Feed(byte, nowMs_);
    return;
  }
  if (controlByte) {   // a sequence broken off: dropped, the byte starts afresh
    sequence_.clear();
    Feed(byte, nowMs_);
    return;
  }
  if (sequence_[1] == 'O') {
    sequence_.clear();
    if (auto key = LetterKey(byte)) keys_.push_back(*key);
    return;
  }
  // The Linux console's function keys, ESC [ [ A to ESC [ [ E: no keys of ours.
  if (sequence_.size() == 3 && sequence_[2] == '[') {
    sequence_.clear();
    return;
  }
  if (sequence_.size() == 2 && byte == '[') {
    sequence_.push_back(byte);
    return;
  }
  if (byte >= 0x40 && byte <= 0x7E) {
    CompleteSequence(byte);
    return;
  }
  sequence_.push_back(byte);
  if (sequence_.size() > LongestSequence) sequence_.clear();
}

// ESC [ parameters final: the keys we know; any other sequence is dropped whole.
void KeyDecoder::CompleteSequence(std::uint8_t final) {
  std::string parameters(sequence_.begin() + 2, sequence_.end());
  sequence_.clear();
  std::optional<Key> key;
  if (final == '~') key = TildeKey(parameters);
  else if (parameters.empty() || parameters == "1") key = LetterKey(final);
  else if (parameters == "1;5") key = ControlKey(final);
  if (key) keys_.push_back(*key);
}

// A sequence that never completed: ESC is a lone Esc, the bytes after it keys as typed.
void KeyDecoder::SequenceAsKeys() {
  if (sequence_.empty()) return;
  std::deque<std::uint8_t> bytes;
  bytes.swap(sequence_);
  keys_.push_back(Key{Esc, 0});
  for (std::size_t i = 1; i < bytes.size(); ++i) Plain(bytes[i]);
}

}  // namespace host
