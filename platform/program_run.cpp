// Finding another program to run directly: a name looked up in PATH as a shell would.
#include "platform/program_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix_calls.h"
#include "platform/process.h"

namespace host {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat status {};
  // The regular-file test is needed because access also grants X_OK on a directory that may be
  // searched.
  return posix::PathStatus(path, &status).ok() && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

Result<std::string> FindProgram(std::string_view name) {
  if (name.empty()) return Status(dos::FileNotFound);
  if (name.find('/') != std::string_view::npos) {
    std::string path(name);
    if (IsExecutableFile(path)) return path;
    return Status(dos::FileNotFound);
  }
  std::string search = Environment("PATH");
  if (search.empty()) search = "/usr/bin:/bin";
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type colon = search.find(':', start);
    std::string directory = search.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // An empty entry in PATH means the current directory: with /usr/bin::/bin, the second try for
    // tool is ./tool.
    std::string path = (directory.empty() ? std::string(".") : directory) + "/" + std::string(name);
    if (IsExecutableFile(path)) return path;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return Status(dos::FileNotFound);
}

}  // namespace host
