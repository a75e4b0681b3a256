// Test builds only (DRAVELON_FAULT_INJECTION): makes one chosen system call of the host layer fail,
// and counts the calls of each kind, so that the tests can fail every step of a run in turn.
//
//   DRAVELON_FAULT="write:7:101"    the 7th write fails with DOS error 101 (disk full)
//   DRAVELON_FAULT="write:7:short"  the 7th write puts half its bytes, the next write fails: disk full
//                                   (a write over bytes the file already has fails whole instead)
//   DRAVELON_FAULT="read:3:short"   the 3rd read gets half its bytes, the next read finds the end
//   DRAVELON_FAULT_COUNT=<file>     at exit, "<kind> <calls>" per kind, and "fired <kind> <n>" once
//                                   the fault was injected
//
// Kinds: open close read write seek truncate rename delete search (a directory opened or read)
// chdir sync. Reads and writes of the standard handles are not counted. The error reaches the
// caller as the host error that the layer maps to that DOS number.
#pragma once

namespace host::fault {

enum class Kind { Open, Close, Read, Write, Seek, Truncate, Rename, Delete, Search, ChangeDirectory, Sync, Count };

// What the call in hand has to do.
struct Step {
  int error = 0;          // an errno to fail with instead of making the call; 0: make it
  bool shorten = false;   // a read or write moves half its bytes only
  bool atEnd = false;     // a read finds the end of the file
};

Step Take(Kind kind);

}  // namespace host::fault
