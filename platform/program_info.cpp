// --help and --version: the request read from the arguments, the version from the build.
#include "platform/program_info.h"

#include "platform/posix_calls.h"

#ifndef DRAVELON_VERSION
#error "DRAVELON_VERSION comes from the project's version in CMakeLists.txt"
#endif

namespace host {

// Answers the two information requests from the arguments alone and writes text straight to
// descriptor 1. Either word counts only as the sole argument, so --help with a file name after it
// gives None.
InfoRequest InfoRequested(int argc, char** argv) {
  if (argc != 2 || argv[1] == nullptr) return InfoRequest::None;
  const std::string_view argument = argv[1];
  if (argument == "--help") return InfoRequest::Help;
  if (argument == "--version") return InfoRequest::Version;
  return InfoRequest::None;
}

std::string_view SuiteVersion() { return DRAVELON_VERSION; }

std::string VersionLine(std::string_view program) { return std::string(program) + " " + DRAVELON_VERSION + "\n"; }

bool WriteToStandardOutput(std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    posix::Outcome put = posix::Write(1, text.data() + done, text.size() - done);
    // A short write is continued where it stopped; a count of 0 ends as a failure, since the loop
    // would never advance.
    if (!put.ok() || put.value <= 0) return false;
    done += static_cast<std::size_t>(put.value);
  }
  return true;
}

}  // namespace host
