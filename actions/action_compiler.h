// torvanic: compiles a text file of actions and appends them to the board's ACTION.DAT.
#pragma once

#include <cstdint>
#include <string>

#include "platform/result.h"

namespace torvanic {

// Reads DRAVELON.CFG of the current directory (read/write, compatibility mode) into the
// program-wide copy. False, with the report written, when the file cannot be opened.
bool LoadSystemConfig();

// The whole run after the console has started: the errorlevel to end with.
int RunTorvanic();

// The usage, for --help.
std::string UsageText();

// The termination report for an unchecked file error.
void ReportRunTimeFailure(host::DosError number);

}  // namespace torvanic
