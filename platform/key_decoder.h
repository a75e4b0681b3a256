// Terminal bytes to PC keys: escape sequences become extended keys with their scan codes.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

namespace host {

// A PC key as the keyboard BIOS gives it: code 0 and a scan code for an extended key, else the
// character code (13 Enter, 8 Backspace, 27 Esc, 10 Ctrl+J).
struct Key {
  std::uint8_t code = 0;
  std::uint8_t scan = 0;
  bool Extended() const { return code == 0; }
  bool operator==(const Key&) const = default;
};

namespace scan {
inline constexpr std::uint8_t Home = 71, Up = 72, Left = 75, Right = 77, End = 79, Down = 80;
inline constexpr std::uint8_t Insert = 82, Delete = 83;
inline constexpr std::uint8_t CtrlLeft = 115, CtrlRight = 116, CtrlEnd = 117;
}  // namespace scan

// Fed bytes and the time in milliseconds by its caller; no I/O. An ESC that is not followed by
// the rest of a sequence within the timeout is a lone Esc. On a terminal CR is Enter and LF is
// Ctrl+J; for scripted input (LfIsEnter) LF is Enter too and CR LF counts as one Enter.
// A terminal sends what is typed as UTF-8 (the screen is shown in UTF-8): there a character of
// the PC set arrives as its CP437 byte, and one the PC cannot show is dropped. Scripted input
// is taken byte for byte.
class KeyDecoder {
 public:
  static constexpr int EscapeTimeoutMs = 50;
  enum class Mode { Terminal, LfIsEnter };

  explicit KeyDecoder(Mode mode = Mode::Terminal) : mode_(mode) {}

  void Feed(std::uint8_t byte, long nowMs);
  // Called when no byte arrived: completes a pending lone ESC once the timeout has passed.
  void Tick(long nowMs);
  // Called when the caller has waited the whole timeout and no byte came: what is pending is
  // complete, whatever the clock says (a clock set back or stopped by faketime).
  void Expire();
  // At the end of input whatever is pending becomes keys as it stands.
  void Finish();

  bool HasKey() const { return !keys_.empty(); }
  std::optional<Key> NextKey();
  bool Pending() const;   // bytes of an unfinished sequence are held

 private:
  Mode mode_;
  std::deque<Key> keys_;
  std::deque<std::uint8_t> sequence_;
  long sequenceStartMs_ = 0;
  bool lastWasCr_ = false;
  std::deque<std::uint8_t> utf8_;   // a character's bytes so far (terminal mode)
  int utf8Expected_ = 0;            // how many bytes the character has in all
  long nowMs_ = 0;                  // the time of the byte being decoded

  void Plain(std::uint8_t byte);
  void Character(std::uint8_t byte);
  void ContinueSequence(std::uint8_t byte);
  void CompleteSequence(std::uint8_t final);
  void SequenceAsKeys();
  void Utf8AsKeys();
};

}  // namespace host
