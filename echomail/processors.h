// The mail processor's commands, run through the command processor.
#pragma once

#include <string_view>

namespace echo {

// COMSPEC with "/c" + command (or /bin/sh -c), waited for; its result and a failure to start are
// ignored. The caller checks RunProcessors.
void RunProcessorCommand(std::string_view command);

}  // namespace echo
