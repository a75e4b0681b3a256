// Files that a run creates: under root they take the owner and group of their folder, so that
// the board's own user can still rewrite what a root cron run made. Mode follows the umask.
#pragma once

#include <string>

namespace host {

// For a file just created at hostPath and open on fd: when the process runs as root, gives it
// the owner and group of the folder it lies in. Otherwise, or when that fails, nothing changes.
void GiveFolderOwnership(int fd, const std::string& hostPath);

}  // namespace host
