// MSGID serials that never repeat: each run takes the next block of numbers above both the last
// one used (kept in the serial file, replaced whole) and the clock (seconds since 1970), so that
// even a lost serial file starts again above what was sent before.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dcmail {

// The first of count new serials, the serial file updated to its last before any is used;
// nothing when the file cannot be read or written (reported).
std::optional<std::uint32_t> ReserveSerials(const std::string& serialFile, std::uint32_t count);

// The first serial of a block: one above the last used, or the clock when that is higher.
std::uint32_t FirstSerial(std::optional<std::uint32_t> lastUsed, std::int64_t secondsSinceEpoch);

}  // namespace dcmail
