// DOS paths to host paths: drive letters mapped by DRAVELON_DRIVE_<letter>, names found without regard to case.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace host {

// The host path of an existing file or directory: backslashes become slashes, "C:" becomes the
// directory named by DRAVELON_DRIVE_C, and each component is matched case-insensitively when its
// exact spelling does not exist. Components that do not exist keep the spelling asked for, so the
// result is also the path under which a new file is created (the spelling of an existing
// case-insensitive match wins, otherwise the spelling asked for). An unmapped drive gives
// error 3 and prints, once per run and drive letter, a hint on standard error naming the
// variable to set. A path beginning with a slash is a host path; "C:NAME" is taken from the
// drive's top directory. An empty path is the current directory. A path holding a NUL byte
// names no file: error 3.
Result<std::string> ToHostPath(std::string_view dosPath);

// The host path under which a file is created, as DOS names it: an existing file (or a
// case-insensitive match of it) keeps its spelling; a new one gets its name upper-cased
// ("bday.ans" makes BDAY.ANS), since an emulator running the board opens upper-case host names
// at once and keeps a lower-case one hidden until its directory cache is refreshed.
Result<std::string> ToHostPathForCreation(std::string_view dosPath);

// The directory part and the name part of a DOS path ("C:\BBS\*.MSG" -> "C:\BBS\", "*.MSG").
std::string_view DirectoryPart(std::string_view dosPath);
std::string_view NamePart(std::string_view dosPath);

// DOS name comparison: ASCII letters without regard to case.
bool SameDosName(std::string_view a, std::string_view b);

// A DOS wildcard pattern ("*.MSG", "?.DAT") matched case-insensitively against a name.
bool MatchesDosPattern(std::string_view pattern, std::string_view name);

// The full form of a DOS path, relative paths resolved against the current directory: a drive
// path stays a drive path ("C:\BBS\MSGS"), a host path becomes an absolute host path. "." and
// ".." are resolved and trailing separators dropped, except for a root ("C:\", "/"). Spelling
// is kept as given: only ToHostPath looks names up.
Result<std::string> FullPath(std::string_view dosPath);

// The current directory of the process, as an absolute host path, and changing it.
Result<std::string> CurrentDirectory();
Status ChangeDirectory(std::string_view dosPath);

}  // namespace host
