// What every program answers before it reads anything else: "--help" and "--version" as the only
// argument, on standard output, with no board and no key needed.
#pragma once

#include <string>
#include <string_view>

namespace host {

enum class InfoRequest { None, Help, Version };

// Help or Version when the one argument is "--help" or "--version"; None otherwise.
InfoRequest InfoRequested(int argc, char** argv);

// The suite's version as the build gives it ("1.90").
std::string_view SuiteVersion();

// The version line: "<program> 1.90".
std::string VersionLine(std::string_view program);

// Writes text as it is to standard output; false when it could not all be written.
bool WriteToStandardOutput(std::string_view text);

}  // namespace host
