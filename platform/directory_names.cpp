// The names in a host directory, read through the layer's system-call wrappers.
#include "platform/directory_names.h"

namespace host {

posix::Outcome ReadDirectoryNames(const std::string& directory, const std::function<void(const std::string&)>& each) {
  posix::DirectoryStream stream;
  posix::Outcome opened = posix::OpenDirectory(directory, &stream);
  if (!opened.ok()) return opened;
  std::string name;
  for (;;) {
    posix::Outcome next = posix::ReadDirectory(&stream, &name);
    if (!next.ok()) {
      (void)posix::CloseDirectory(&stream);
      return next;
    }
    if (next.value == 0) break;
    each(name);
  }
  (void)posix::CloseDirectory(&stream);
  return {};
}

}  // namespace host
