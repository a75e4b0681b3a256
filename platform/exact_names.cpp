// Host files by their exact spelling: lstat and rename, through the layer's system calls.
#include "platform/exact_names.h"

#include <sys/stat.h>

#include "platform/dos_errors.h"
#include "platform/posix_calls.h"

namespace host {

bool ExactNameExists(const std::string& hostPath) {
  struct stat status {};
  return posix::LinkStatus(hostPath, &status).ok();
}

Status RenameExactly(const std::string& fromHostPath, const std::string& toHostPath) {
  if (ExactNameExists(toHostPath)) return dos::AccessDenied;
  posix::Outcome renamed = posix::Rename(fromHostPath, toHostPath);
  if (!renamed.ok()) return DosErrorForPath(renamed.error, Operation::Other, toHostPath);
  return {};
}

}  // namespace host
