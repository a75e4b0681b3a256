// Reports on standard error, written whole in one call so that lines of two programs sharing a
// log do not interleave; held in a fixed buffer while the full-screen display is up, so that an
// end by signal can still write them.
#include "platform/standard_error.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/exit_status.h"
#include "platform/posix_calls.h"

namespace host {
namespace {

constexpr std::size_t HeldCapacity = 16384;
char held[HeldCapacity];
volatile sig_atomic_t heldLength = 0;
volatile sig_atomic_t holding = 0;
bool heldOverflow = false;
void (*flushBefore)() = nullptr;
void (*noteBefore)(std::string_view) = nullptr;

std::string& NameOfProgram() {
  static std::string name;
  return name;
}

void WriteWhole(const char* bytes, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    posix::Outcome put = posix::Write(2, bytes + done, count - done);
    if (!put.ok() || put.value <= 0) return;
    done += static_cast<std::size_t>(put.value);
  }
}

void Hold(const std::string& text) {
  const auto length = static_cast<std::size_t>(heldLength);
  if (length + text.size() > HeldCapacity) {
    heldOverflow = true;
    return;
  }
  std::memcpy(held + length, text.data(), text.size());
  heldLength = static_cast<sig_atomic_t>(length + text.size());
}

}  // namespace

void SetProgramName(std::string_view name) { NameOfProgram() = std::string(name); }
const std::string& ProgramName() { return NameOfProgram(); }

namespace {

void WriteReportLine(std::string_view line) {
  // A name from outside (a file sent through the network, a packet's area tag) may hold control
  // bytes: they are written as \xNN, so that no escape sequence reaches a terminal or a log.
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(line.size() + 1);
  for (char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      text += c;
      continue;
    }
    text += "\\x";
    text += Digits[byte >> 4];
    text += Digits[byte & 0xF];
  }
  text += '\n';
  if (holding) {
    Hold(text);
    return;
  }
  if (noteBefore != nullptr) noteBefore(line);
  if (flushBefore != nullptr) flushBefore();
  WriteWhole(text.data(), text.size());
}

}  // namespace

void ReportOnStandardError(std::string_view line) {
  NoteFailureShown();
  WriteReportLine(line);
}

void PassOnStandardError(std::string_view line) { WriteReportLine(line); }

void HoldStandardError() { holding = 1; }

void ReleaseStandardError() {
  holding = 0;
  if (heldLength == 0) return;
  if (flushBefore != nullptr) flushBefore();
  WriteWhole(held, static_cast<std::size_t>(heldLength));
  heldLength = 0;
  if (heldOverflow) {
    heldOverflow = false;
    const std::string note = ProgramName() + ": further reports left out (too many while the screen was up)\n";
    WriteWhole(note.data(), note.size());
  }
}

void SetStandardErrorFlush(void (*flush)()) { flushBefore = flush; }
void SetStandardErrorNote(void (*note)(std::string_view line)) { noteBefore = note; }

void WriteHeldStandardErrorAtSignal() {
  const sig_atomic_t length = heldLength;
  if (length <= 0) return;
  heldLength = 0;
  ssize_t ignored = ::write(2, held, static_cast<std::size_t>(length));
  (void)ignored;
}

}  // namespace host
