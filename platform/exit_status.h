// The exit status of a run, as cron, systemd and a monitoring system read it: a run that showed a
// failure never ends with 0, and wrong parameters end with 2.
//   0  the run did all it was asked
//   1  a failure was shown (every failure goes to standard error, which notes it here)
//   2  wrong parameters or usage: nothing was done
// DRAVELON_ERRORLEVELS=design gives back the board's own table, where some failures end with 0.
#pragma once

#include <string_view>

namespace host {

// Called for every failure line written to standard error.
void NoteFailureShown();
bool FailureShown();

// Wrong parameters or usage: the first call writes the line ("dvu: unknown function word
// \"MIANT\"") to standard error, later ones only keep the status.
void ReportUsageError(std::string_view line);
bool UsageErrorReported();

// DRAVELON_ERRORLEVELS=design.
bool DesignErrorlevels();

// The status for the board's own errorlevel: that errorlevel under the design's table, else 2
// after wrong parameters, 1 after a failure shown, or the errorlevel itself.
int ExitStatus(int designErrorlevel);

}  // namespace host
