// Reports on standard error: one line for each failure a program shows on its screen, for the
// sysop who reads a cron log or a terminal after the run.
#pragma once

#include <string_view>

namespace host {

// Writes one line (the newline is added here) to standard error.
void ReportOnStandardError(std::string_view line);

}  // namespace host
