// A new file under root takes its folder's owner and group.
#include "platform/new_file_owner.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix_calls.h"

namespace host {

void GiveFolderOwnership(int fd, const std::string& hostPath) {
  if (::geteuid() != 0) return;
  const std::string::size_type slash = hostPath.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : hostPath.substr(0, slash);
  struct stat status {};
  if (!posix::PathStatus(folder, &status).ok()) return;
  (void)posix::ChangeOwner(fd, status.st_uid, status.st_gid);
}

}  // namespace host
