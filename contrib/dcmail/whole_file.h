// A small file read whole in one go: settings, prefs, a stored message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace dcmail {

// The bytes of the file; a file larger than maxBytes is not read (error 8, "too large").
host::Result<std::string> ReadWholeFile(std::string_view path, std::int64_t maxBytes);

inline constexpr std::int64_t MaxSettingsBytes = 64 * 1024;          // dcmail.cfg, the serial file
inline constexpr std::int64_t MaxPrefsBytes = 16 * 1024 * 1024;      // crashmail's prefs (a hub's areas)
inline constexpr std::int64_t MaxExportBytes = 4 * 1024 * 1024;      // one exported message

}  // namespace dcmail
