// Host error numbers (errno) turned into the DOS error numbers that the programs report.
#pragma once

#include <string>

#include "platform/result.h"

namespace host {

// What the failed call was doing: some errno values mean one thing on a read, another on a write.
enum class Operation { Open, Read, Write, Lock, Directory, Other };

// The one table from errno to DOS error numbers.
DosError DosErrorFromErrno(int errnoValue, Operation operation);

// As above for a call on hostPath; "no such file" becomes 3 (path not found) when the directory
// that should hold it is missing.
DosError DosErrorForPath(int errnoValue, Operation operation, const std::string& hostPath);

}  // namespace host
