// The mail processor's commands, run through the command processor.
#pragma once

#include <string_view>

namespace echo {

// COMSPEC with "/c" + command (or /bin/sh -c), waited for. The caller checks RunProcessors. A
// command that cannot be started, ends with a status other than 0 or is ended by a signal has
// failed: a "***" line on the screen and in the log names it (what: "Pre-processor" ...) and its
// end, one line goes to standard error, and the run is marked as failed (no purge, errorlevel 1).
// Returns whether it succeeded.
bool RunProcessorCommand(std::string_view what, std::string_view command);

}  // namespace echo
