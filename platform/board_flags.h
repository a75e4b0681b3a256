// The semaphore files by which the board and the programs keep out of each other's way: the
// board-busy flag that the board's own batch file holds while the board is up, and the run flag
// that a program holds while it runs, so that the batch file can wait for it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace host {

// The wait for the board-busy flag when DRAVELON_BUSY_WAIT is not set (or not a number):
// ten minutes, long enough for a caller to log off and the board's event to begin.
inline constexpr int DefaultBusyWaitSeconds = 600;

struct BoardEntry {
  bool entered = false;
  std::string report;   // when not entered: why, as one line ("The board is still busy ...")
};

// Before a function that writes board files. While the file named by DRAVELON_BUSY_FLAG (a DOS
// or a host path) exists, waits for it to go, up to DRAVELON_BUSY_WAIT seconds, after announcing
// once, with one line, what it waits for. Then takes the run flag named by DRAVELON_RUN_FLAG,
// unless already held: created exclusively, locked, holding the process id, and removed on every
// way out (the end of the program, a run-time failure, a signal); one whose lock is free was left
// by a process that no longer runs and is taken over; one held by another run of ours is waited
// for in the same way. A busy flag that appears while the run flag is taken sends the run flag
// back, so that the board and the program never both go ahead. Unset variables mean no flag.
BoardEntry EnterBoard(const std::function<void(const std::string&)>& announce);

}  // namespace host
