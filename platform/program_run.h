// Running another program directly, with its own arguments and no command processor between: a
// mail processor run by an adapter, its exit status read back.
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

// Runs the program (a host path) with the arguments and waits for it; with quiet set its
// standard output goes to /dev/null. Ctrl-C and Ctrl-\ belong to the program meanwhile; one
// that came ends this program too once the program has ended (platform/held_interrupts.h).
ProgramOutcome RunProgram(const std::string& program, const std::vector<std::string>& arguments, bool quiet);

}  // namespace host
