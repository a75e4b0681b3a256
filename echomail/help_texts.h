// d_echo's listings and help texts, word for word.
#pragma once

#include <string>
#include <string_view>

namespace echo {

void WriteBanner();
void WriteOptionsList();
void WriteFunctionsList();
void WriteSyntax();
// The help text of a function word; false (nothing written) for any other word.
bool WriteHelpText(std::string_view word);
// The syntax text, the functions list and the options list as plain lines, for --help.
std::string UsageText();

}  // namespace echo
