// dvu's start and end: the banner, the configuration record and the termination report.
#pragma once

#include "platform/result.h"

namespace dvu {

enum class ConfigLoad { Loaded, CannotOpen };

void WriteBanner();
// The user's screen saved whole in slot 1 and cleared (on a terminal: the alternate screen), and
// put back at the end.
void SaveUserScreen();
void RestoreUserScreen();
// Reads DRAVELON.CFG into the program-wide copy; an open failure is reported here and the caller
// ends with errorlevel 0. A short file is run-time failure 100.
ConfigLoad LoadSystemConfig();
// The whole dvu run after the console is started; returns the errorlevel. A run-time failure
// ends it through ReportRunTimeFailure.
int RunDvu();
int ReportRunTimeFailure(host::DosError number);
// Before a function that writes the board's files: waits while the board is busy and takes the
// run flag; when the board stays busy, the report and errorlevel 1 end the run here.
void EnterBoardOrGiveUp();

}  // namespace dvu
