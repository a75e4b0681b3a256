// d_echo's program-wide state, kept in this one place: settings, loaded records, the open files.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "common/message_base.h"
#include "common/system_config.h"
#include "echomail/echo_records.h"
#include "platform/file.h"

namespace echo {

// The version from the build ("1.90"): the banner, the PID line of exported mail, the scan mark.
inline constexpr const char* ProgramVersion = DRAVELON_VERSION;

// The switches the options change, read by the functions.
struct Settings {
  bool RunProcessors = true;         // -S clears
  bool ForcePostProcessor = false;   // -F sets
  bool KeepLog = true;               // -L clears
  bool IgnoreHiWater = false;        // -X sets
  bool DeleteTwits = false;          // -D sets; cleared when the twit file cannot be loaded
  bool BadParameters = false;        // an unrecognised option or function word
};

// The open modes of d_echo's own files, each open naming its own.
namespace openmode {
inline constexpr host::OpenMode ReadDenyNone{host::Access::ReadOnly, host::Sharing::DenyNone};
inline constexpr host::OpenMode ReadDenyWrite{host::Access::ReadOnly, host::Sharing::DenyWrite};
inline constexpr host::OpenMode ReadWriteDenyNone{host::Access::ReadWrite, host::Sharing::DenyNone};
inline constexpr host::OpenMode ReadWriteDenyWrite{host::Access::ReadWrite, host::Sharing::DenyWrite};
}  // namespace openmode

struct ProgramState {
  Settings settings;
  bbs::SystemConfig config{};
  NetworkRecord network{};
  host::RecordFile boardFile;        // MBOARDS.DAT, open for the whole run
  BoardRecord board{};               // the board in hand
  TwitRecord twits{};
  bool logHeaderWritten = false;     // the log's run header, once per run
  bool processorFailed = false;      // a processor command failed: no purge, errorlevel 1
  bool earlierMessagesKept = false;  // TOSS found stored messages that an earlier run did not purge
  // Boards whose TOSS stopped at a full base with stored messages left: the SCAN and PURGE of the
  // same run leave them alone, so that those messages are tossed once there is room.
  std::set<std::int16_t> boardsLeftUntossed;
  // Boards whose directory holds stored messages numbered above what a mark can reach: ALL's
  // PURGE deletes the tossed ones and renumbers those down from 2.MSG for the next run to take.
  std::set<std::int16_t> boardsToRenumber;
  bool messagesLeft = false;         // stored messages this run could not take: errorlevel 1
  // Boards where TOSS left a stored message in place (a refused link, a FIFO, a damaged or too
  // large file): not purged by the same run, so that the sysop finds the file as it came.
  std::set<std::int16_t> boardsNotPurged;
  bool filesRefused = false;         // a stored message was left in place or not purged: errorlevel 1
  bbs::MessageBase base;             // the one open message base
};

ProgramState& State();


// Data files lie in the configuration record's data directory, names appended directly.
inline std::string DataFile(const char* name) { return State().config.DataPath.str() + name; }

}  // namespace echo
