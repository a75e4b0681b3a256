// Internal to the host layer: who else holds a file, from /proc (Linux), and who locks it.
#pragma once

#include <sys/stat.h>

namespace host {

// True when another process holds the file open for writing (write-only or read/write) and keeps
// no flock lock through that handle: the project's own programs lock every file they open, so
// their sharing is left to the locks. Off when DRAVELON_HOLDER_CHECK is "0", "off" or "no", and
// on systems without /proc. Sees only the processes whose /proc/PID/fd this one may read (its own
// user's, or every one when run as root).
bool HeldForWritingElsewhere(const struct stat& status);

// True when every flock lock on the file is held by this process (so a lock that the program
// itself holds through another handle does not stop it); false when another process holds one,
// or when /proc/locks cannot be read.
bool LockedOnlyByThisProcess(const struct stat& status);

}  // namespace host
