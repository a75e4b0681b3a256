// The two ways d_echo ends early: a file it cannot open, and a run-time failure.
#pragma once

#include <string_view>

#include "platform/result.h"

namespace echo {

// "   *** NAME was not able to be opened." and the halting line; errorlevel 1.
// Each also reports the failure on standard error: with the DOS path and error when the caller
// has them, else from the file layer's note of the failed open.
[[noreturn]] void FatalOpenError(std::string_view fileName);
[[noreturn]] void FatalOpenError(std::string_view fileName, std::string_view dosPath, host::DosError error);
// The termination report of a run-time failure; returns the errorlevel, 1.
int ReportRunTimeFailure(host::DosError number);
// Before a step that writes the board's files: waits while the board is busy and takes the run
// flag; when the board stays busy, the "***" report and errorlevel 1 end the run here.
void EnterBoardOrEnd();
// Flushes the console and ends the process with the errorlevel.
[[noreturn]] void EndProgram(int errorlevel);

}  // namespace echo
