// Internal to the host layer: the names in a host directory, read once from start to end.
#pragma once

#include <functional>
#include <string>

#include "platform/posix_calls.h"

namespace host {

// Calls each(name) for every entry, "." and ".." included, then closes the directory. The outcome
// is the errno of the open or of a read that failed part way (after the names read so far).
posix::Outcome ReadDirectoryNames(const std::string& directory, const std::function<void(const std::string&)>& each);

}  // namespace host
