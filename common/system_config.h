// DRAVELON.CFG: the board's system configuration record, read once per run and never written.
#pragma once

#include <cstddef>
#include <string>

#include "common/le_fields.h"
#include "common/pstring.h"
#include "platform/file.h"
#include "platform/result.h"

namespace bbs {

struct SystemConfig {
  PString<79> DataPath;       // 0: data files, trailing backslash included
  PString<79> TextPath;       // 80: display and bulletin files
  Opaque<80> unused160;
  PString<79> MessagePath;    // 240: message bases
  Opaque<320> unused320;
  PString<79> SystemName;     // 640
  Opaque<6928> unused720;
};
static_assert(sizeof(SystemConfig) == 7648);
static_assert(offsetof(SystemConfig, TextPath) == 80);
static_assert(offsetof(SystemConfig, MessagePath) == 240);
static_assert(offsetof(SystemConfig, SystemName) == 640);

inline constexpr const char* ConfigFileName = "DRAVELON.CFG";

// Where dvu and d_echo look: DBBS + "\DRAVELON.CFG" when DBBS is set and not empty, else
// "DRAVELON.CFG" in the current directory; the text is cut at 160 characters.
std::string ConfigPathFromEnvironment();

// Opens the file with the program's mode and reads its first record. An open failure is returned
// (the program reports it in its own words); a short file or a failed read is a run-time failure
// (100 for a file shorter than one record).
host::Result<SystemConfig> ReadSystemConfig(const std::string& dosPath, host::OpenMode mode);

}  // namespace bbs
