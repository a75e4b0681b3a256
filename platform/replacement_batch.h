// Many small files replaced at once: their data synced side by side, then each renamed into place
// and each directory synced once, instead of a sync of the file and one of its directory in turn.
#pragma once

#include <string>
#include <vector>

#include "platform/file.h"

namespace host {

// Commits every replacement of the list; the result of each, in the order of the list. A file
// whose data could not be synced is not renamed (its old version stays).
std::vector<Status> CommitTogether(std::vector<ReplacementFile>& files);

// Makes the renames in a host directory survive a crash.
void SyncDirectory(const std::string& hostDirectory);

}  // namespace host
