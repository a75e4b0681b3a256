// The exit status of a run from what it showed: failures and wrong parameters.
#include "platform/exit_status.h"

#include <string>

#include "platform/process.h"
#include "platform/standard_error.h"

namespace host {
namespace {

bool failureShown = false;
bool usageError = false;

}  // namespace

void NoteFailureShown() { failureShown = true; }
bool FailureShown() { return failureShown; }

void ReportUsageError(std::string_view line) {
  if (usageError) return;
  // Set first: the line is not a failure of the run's work, and standard error would count it as one.
  usageError = true;
  const bool failureBefore = failureShown;
  ReportOnStandardError(line);
  failureShown = failureBefore;
}

bool UsageErrorReported() { return usageError; }

bool DesignErrorlevels() { return Environment("DRAVELON_ERRORLEVELS") == "design"; }

int ExitStatus(int designErrorlevel) {
  if (DesignErrorlevels()) return designErrorlevel;
  if (usageError) return 2;
  if (designErrorlevel == 0 && failureShown) return 1;
  return designErrorlevel;
}

}  // namespace host
