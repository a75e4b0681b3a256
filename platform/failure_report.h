// The standard form of a failure report on standard error, and the last failed file call that
// a run-time failure report names:
//   dvu: USERS.DAT: cannot open /srv/bbs/DATA/USERS.DAT: no such file (DOS error 2)
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace host {

// The cause of a DOS error number in words ("no such file").
std::string_view CauseInWords(DosError error);

// "<program>: <dosName>: <doing> <hostPath>: <cause> (DOS error N)"; without a name or a path
// those parts are left out.
std::string FailureLine(std::string_view program, std::string_view dosName, std::string_view doing,
                        std::string_view hostPath, DosError error);

// A file call that failed, as the file layer saw it: the DOS path asked for (empty for a call on
// an open file), the DOS name, the host path the mapping gave, what was being done ("open",
// "read").
struct FileFailure {
  std::string dosPath;
  std::string dosName;
  std::string hostPath;
  std::string doing;
  DosError error = dos::Ok;
};
void NoteFileFailure(FileFailure failure);
// Notes a failed status of a call on hostPath (dosPath when the caller has it) and returns it.
Status NotedFailure(Status status, const std::string& hostPath, const char* doing, std::string_view dosPath = {});
const FileFailure& LastFileFailure();

// One report line for a file that could not be opened (or created): the host path is the one the
// open tried, or what the path mapping gives for dosPath.
void ReportOpenFailure(std::string_view dosPath, DosError error, std::string_view doing = "cannot open");
// One report line for a problem that is not a file call ("board skipped").
void ReportProblem(std::string_view subject, std::string_view what);
// One report line for a run-time failure: the failed file call when the last one failed with
// this number, else the number alone.
void ReportRunTimeFailure(DosError number);

}  // namespace host
