// Internal to the host layer: the exclusive lock that replacing or deleting a file takes first.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/result.h"

namespace host {

// Opens the existing file (status as found at hostPath) and takes an exclusive flock lock on it
// without waiting, after which another program of ours cannot open it until the handle is
// closed. A lock that another process holds is error 5, as for an open, and so is a holder that
// writes the file without locks (file_holders_internal.h). Returns the handle that holds the
// lock, or -1 when none is needed: the program's own handle on the file already locks it, or
// the file may not be read (nor then opened by another program of this user).
Result<int> LockForReplacing(const std::string& hostPath, const struct stat& status);

}  // namespace host
