// Internal to the host layer: file calls on a name inside a directory open as dirfd (AT_FDCWD
// with a whole host path); hostPath names the file in reports.
#pragma once

#include <string>

#include "platform/file.h"

namespace host {

// The open of File::Open, on an existing file; the handle, or the DOS error.
Result<int> OpenExistingAt(int dirfd, const std::string& name, const std::string& hostPath, OpenMode mode);
// DeleteFile's rules on the name: a link removed itself when the link rule allows it.
Status DeleteFileAt(int dirfd, const std::string& name, const std::string& hostPath);

}  // namespace host
