// Running another program with its output read back: what it prints (standard output and
// standard error together, in the order written) reaches the caller in pieces, never the
// terminal directly, so that the caller can map its bytes and keep what it needs.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/program_run.h"

namespace host {

// Runs the program (a host path) with the arguments and waits for it; each piece of its output
// goes to sink as it comes. Ctrl-C and Ctrl-\ belong to the program meanwhile; one that came
// ends this program too once the program has ended (platform/held_interrupts.h).
ProgramOutcome RunProgramReading(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::function<void(std::string_view)>& sink);

}  // namespace host
