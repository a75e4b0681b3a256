// The serial file: one line, the last MSGID serial used in eight hexadecimal digits.
#include "contrib/dcmail/message_serials.h"

#include <cstdio>

#include "contrib/dcmail/report.h"
#include "contrib/dcmail/whole_file.h"
#include "platform/exact_names.h"
#include "platform/file.h"
#include "platform/wall_clock.h"

namespace dcmail {
namespace {

// Reads only up to the first CR or LF and accepts exactly eight hexadecimal digits, in either
// case. An empty file or any other text gives nothing, which ReserveSerials takes as damage.
std::optional<std::uint32_t> ParseSerial(const std::string& text) {
  std::string digits = text.substr(0, text.find_first_of("\r\n"));
  if (digits.size() != 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return std::nullopt;
    // Eight digits of four bits fill the 32 bits exactly, so nothing is shifted out: "0000002a"
    // gives 2 * 16 + 10 = 42.
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  return value;
}

}  // namespace

// With 100 as the last used, a clock of 50 gives 101 and a clock of 500 gives 500. After ffffffff,
// next wraps to 0 and the clock decides.
std::uint32_t FirstSerial(std::optional<std::uint32_t> lastUsed, std::int64_t secondsSinceEpoch) {
  auto clock = static_cast<std::uint32_t>(secondsSinceEpoch);
  if (!lastUsed) return clock;
  std::uint32_t next = *lastUsed + 1;
  return clock > next ? clock : next;
}

std::optional<std::uint32_t> ReserveSerials(const std::string& serialFile, std::uint32_t count) {
  std::optional<std::uint32_t> last;
  // A missing file is no error: last stays empty and the clock alone sets the start.
  if (host::ExactNameExists(serialFile)) {
    host::Result<std::string> text = ReadWholeFile(serialFile, MaxSettingsBytes);
    if (!text.ok()) {
      Problem("MSGID serial file " + serialFile + " cannot be read (" + Reason(text.error()) + ")");
      return std::nullopt;
    }
    last = ParseSerial(text.value());
    if (!last) {
      Problem("MSGID serial file " + serialFile + " is damaged: remove it, the clock then starts the serials anew");
      return std::nullopt;
    }
  }
  std::uint32_t first = FirstSerial(last, host::SecondsSinceEpoch());
  char line[16];
  // The file gets the last serial of the block, not the first: first 1000 and count 3 write
  // 000003ea (1002), so the next run starts at 1003 or above.
  std::snprintf(line, sizeof line, "%08x\n", static_cast<unsigned>(first + count - 1));
  host::Result<host::ReplacementFile> replacement = host::ReplacementFile::Begin(serialFile, host::NewName::AsGiven);
  host::Status written = replacement.ok() ? replacement.value().Write(std::string_view(line)) : replacement.status();
  if (written.ok()) written = replacement.value().Commit();
  if (!written.ok()) {
    Problem("MSGID serial file " + serialFile + " cannot be written (" + Reason(written.error()) + ")");
    return std::nullopt;
  }
  return first;
}

}  // namespace dcmail
