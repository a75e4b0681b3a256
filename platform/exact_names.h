// Host files by their exact spelling, for names whose case means something to another program
// (a Linux mail processor packs "12.msg" and passes "12.MSG" over): no case-insensitive lookup.
#pragma once

#include <string>

#include "platform/result.h"

namespace host {

// Whether something of exactly this host path exists (a file, a directory, a link).
bool ExactNameExists(const std::string& hostPath);

// Renames a host file to exactly the new spelling; an existing target is never replaced (error 5).
Status RenameExactly(const std::string& fromHostPath, const std::string& toHostPath);

}  // namespace host
