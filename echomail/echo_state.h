// d_echo's program-wide state, kept in this one place: settings, loaded records, the open files.
#pragma once

#include <cstdint>
#include <string>

#include "common/message_base.h"
#include "common/system_config.h"
#include "echomail/echo_records.h"
#include "platform/file.h"

namespace echo {

inline constexpr const char* ProgramVersion = "1.90";

// The switches the options change, read by the functions.
struct Settings {
  bool RunProcessors = true;         // -S clears
  bool ForcePostProcessor = false;   // -F sets
  bool KeepLog = true;               // -L clears
  bool IgnoreHiWater = false;        // -X sets
  bool DeleteTwits = false;          // -D sets; cleared when the twit file cannot be loaded
  bool BadParameters = false;        // an unrecognised option or function word
};

struct ProgramState {
  Settings settings;
  // The open mode for the next record or block file open (SetOpenMode).
  host::OpenMode openMode = host::OpenMode::FromDosByte(0x02);
  bbs::SystemConfig config{};
  NetworkRecord network{};
  host::RecordFile boardFile;        // MBOARDS.DAT, open for the whole run
  BoardRecord board{};               // the board in hand
  TwitRecord twits{};
  bool logHeaderWritten = false;     // the log's run header, once per run
  bbs::MessageBase base;             // the one open message base
};

ProgramState& State();

// Sets the open mode for the following file opens: access 0 read, 1 write, 2 read/write; the
// sharing value (1 deny all, 2 deny write, 3 deny read, 4 deny none) counts from DOS 3 on.
void SetOpenMode(std::uint8_t access, std::uint8_t sharing);

// Data files lie in the configuration record's data directory, names appended directly.
inline std::string DataFile(const char* name) { return State().config.DataPath.str() + name; }

}  // namespace echo
