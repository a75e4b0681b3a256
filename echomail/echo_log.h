// The log file that NETWORK.DAT names: one line per result, a header once per run.
#pragma once

#include <string_view>

namespace echo {

// Appends "M HH:MM:SS  text" (opened and closed for the line), after the run header the first time.
// Nothing happens with -L or when no log file is named.
void LogLine(char mark, std::string_view text);

}  // namespace echo
