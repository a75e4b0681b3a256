// d_echo's command line: one function word, an optional "?" and any number of options.
#pragma once

#include <string>
#include <vector>

namespace echo {

// Every parameter starting with "-" or "/" is an option; its second character counts.
void ApplyOptions(const std::vector<std::string>& parameters);
// The first parameter chooses the function, or with "?" second, its help text.
void RunFunctionWord(const std::vector<std::string>& parameters);
// Whether the parameters choose a function that writes the board's files (SCAN, TOSS, PURGE,
// RESET, ALL; not their help texts).
bool WritesBoardFiles(const std::vector<std::string>& parameters);

}  // namespace echo
