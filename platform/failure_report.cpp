// Failure reports on standard error in one form: program, DOS name, host path, cause, number.
#include "platform/failure_report.h"

#include <exception>

#include "platform/dos_path.h"
#include "platform/standard_error.h"

namespace host {
namespace {

FileFailure& Last() {
  static FileFailure last;
  return last;
}

}  // namespace

std::string_view CauseInWords(DosError error) {
  switch (error) {
    case dos::FileNotFound: return "no such file";
    case dos::PathNotFound: return "no such folder";
    case dos::TooManyOpenFiles: return "too many open files";
    case dos::AccessDenied: return "access denied or in use by another program";
    case dos::InvalidHandle: return "invalid handle";
    case dos::NotEnoughMemory: return "not enough memory";
    case dos::InvalidDrive: return "no such drive";
    case dos::NotSameDevice: return "not on the same file system";
    case dos::NoMoreFiles: return "no more files";
    case dos::ShortRead: return "shorter than a whole record";
    case dos::WriteFault: return "write failed (disk full or file too large)";
    case dos::FileNotOpen: return "file not open";
    case 203: return "out of memory";
    default: return "failed";
  }
}

std::string FailureLine(std::string_view program, std::string_view dosName, std::string_view doing,
                        std::string_view hostPath, DosError error) {
  std::string line(program);
  line += ": ";
  if (!dosName.empty()) line += std::string(dosName) + ": ";
  line += std::string(doing);
  if (!hostPath.empty()) line += " " + std::string(hostPath);
  line += ": " + std::string(CauseInWords(error)) + " (DOS error " + std::to_string(error) + ")";
  return line;
}

// A call that fails while a run-time failure ends the program (a clean-up in a destructor) is
// not its cause: the failure that is being reported stays the one named.
void NoteFileFailure(FileFailure failure) {
  if (std::uncaught_exceptions() > 0) return;
  Last() = std::move(failure);
}

Status NotedFailure(Status status, const std::string& hostPath, const char* doing, std::string_view dosPath) {
  if (status.ok()) return status;
  std::string name(dosPath.empty() ? std::string_view(hostPath).substr(hostPath.rfind('/') + 1) : NamePart(dosPath));
  // A path relative to the current directory is named in full now: the report may come after
  // the program has changed to another directory.
  std::string fullPath = hostPath;
  if (!fullPath.empty() && fullPath.front() != '/') {
    if (Result<std::string> here = CurrentDirectory(); here.ok()) fullPath = here.value() + "/" + fullPath;
  }
  NoteFileFailure({std::string(dosPath), std::move(name), std::move(fullPath), doing, status.error()});
  return status;
}
const FileFailure& LastFileFailure() { return Last(); }

void ReportOpenFailure(std::string_view dosPath, DosError error, std::string_view doing) {
  const FileFailure& last = Last();
  std::string hostPath;
  if (last.error == error && last.dosPath == dosPath && !last.hostPath.empty()) {
    hostPath = last.hostPath;
  } else if (Result<std::string> mapped = ToHostPath(dosPath); mapped.ok()) {
    hostPath = mapped.value();
  }
  if (!hostPath.empty() && hostPath.front() != '/') {
    // A path relative to the current directory is named in full, for the reader of a log.
    if (Result<std::string> here = CurrentDirectory(); here.ok()) hostPath = here.value() + "/" + hostPath;
  }
  if (hostPath.empty()) {
    hostPath = std::string(dosPath);   // the drive is not mapped: no host path to name
  }
  ReportOnStandardError(FailureLine(ProgramName(), NamePart(dosPath), doing, hostPath, error));
}

void ReportProblem(std::string_view subject, std::string_view what) {
  ReportOnStandardError(ProgramName() + ": " + std::string(subject) + ": " + std::string(what));
}

void ReportRunTimeFailure(DosError number) {
  const FileFailure& last = Last();
  if (last.error == number && !last.doing.empty()) {
    ReportOnStandardError(FailureLine(ProgramName(), last.dosName, "run-time failure: cannot " + last.doing,
                                      last.hostPath, number));
    return;
  }
  ReportOnStandardError(FailureLine(ProgramName(), "", "run-time failure", "", number));
}

}  // namespace host
