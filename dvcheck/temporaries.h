// Half-written files a run left behind: the hidden ".NAME.<pid>.new" of a replacement whose
// process no longer runs, and the scan's "00000000.$$$".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dvcheck/findings.h"
#include "platform/quiet_files.h"

namespace check {

// The process id of a hidden temporary's name, 0 when the name is none; target gets NAME.
long TemporaryOwner(std::string_view entry, std::string* target = nullptr);

// Warnings for the stale temporaries among a folder's entries.
void CheckTemporaryNames(Findings& findings, const std::string& folder, const std::vector<host::ListedEntry>& entries);
// The same, the folder listed here.
void CheckTemporaries(Findings& findings, const std::string& folder);

}  // namespace check
