// One run of crashmail: its lock and statistics file looked at first, its output read back
// (mapped, shown as it comes unless QUIET=yes, and shown whatever QUIET says when it fails), and
// one line of what it did for the transcript and the board's log.
#pragma once

#include <string>

#include "contrib/dcmail/board.h"
#include "contrib/dcmail/settings.h"

namespace dcmail {

enum class CrashmailEnd {
  Done,      // ran and ended with status 0
  Failed,    // could not start, or ended otherwise (reported)
  Busy,      // another crashmail holds the prefs' lock: not run (reported)
};

// Runs "crashmail SETTINGS <prefs> <command>". board may be null (no board found).
CrashmailEnd RunCrashmail(const Settings& settings, const std::string& program, const char* command, const Board* board);

// The lock crashmail keeps while it runs: "<prefs>.busy", beside the prefs as dcmail names it.
std::string LockFileOf(const Settings& settings);

}  // namespace dcmail
