// Another program run directly, with its own arguments and no command processor between (a mail
// processor run by an adapter): where it is found, and how it ended (program_output.h runs it).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace host {

// The host path of a program: a name with a slash as it is, another name looked up in PATH.
// Error 2 when there is no such executable file.
Result<std::string> FindProgram(std::string_view name);

struct ProgramOutcome {
  bool started = false;
  int exitStatus = -1;   // the exit status; 128 + n for a program ended by signal n
};

}  // namespace host
