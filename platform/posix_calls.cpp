// The host layer's system calls, each wrapped once (see posix_calls.h).
#include "platform/posix_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace host::posix {
namespace {

Outcome FromReturn(std::int64_t value) {
  if (value < 0) return Outcome{-1, errno != 0 ? errno : EIO};
  return Outcome{value, 0};
}

}  // namespace

Outcome Open(const std::string& path, int flags, mode_t mode) {
  for (;;) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EINTR) return FromReturn(fd);
  }
}

Outcome Close(int fd) { return FromReturn(::close(fd)); }

Outcome Read(int fd, void* buffer, std::size_t count) {
  for (;;) {
    ssize_t got = ::read(fd, buffer, count);
    if (got >= 0 || errno != EINTR) return FromReturn(got);
  }
}

Outcome Write(int fd, const void* buffer, std::size_t count) {
  for (;;) {
    ssize_t put = ::write(fd, buffer, count);
    if (put >= 0 || errno != EINTR) return FromReturn(put);
  }
}

Outcome Seek(int fd, std::int64_t offset, int whence) { return FromReturn(::lseek(fd, static_cast<off_t>(offset), whence)); }
Outcome Truncate(int fd, std::int64_t length) { return FromReturn(::ftruncate(fd, static_cast<off_t>(length))); }
Outcome Sync(int fd) { return FromReturn(::fsync(fd)); }
Outcome Lock(int fd, int operation) { return FromReturn(::flock(fd, operation)); }
Outcome FileStatus(int fd, struct stat* status) { return FromReturn(::fstat(fd, status)); }
Outcome PathStatus(const std::string& path, struct stat* status) { return FromReturn(::stat(path.c_str(), status)); }
Outcome ChangeMode(int fd, mode_t mode) { return FromReturn(::fchmod(fd, mode)); }
Outcome ChangePathMode(const std::string& path, mode_t mode) { return FromReturn(::chmod(path.c_str(), mode)); }
Outcome ChangeOwner(int fd, uid_t owner, gid_t group) { return FromReturn(::fchown(fd, owner, group)); }
Outcome LinkStatus(const std::string& path, struct stat* status) { return FromReturn(::lstat(path.c_str(), status)); }

Outcome ResolvePath(const std::string& path, std::string* resolved) {
  char* full = ::realpath(path.c_str(), nullptr);
  if (full == nullptr) return FromReturn(-1);
  *resolved = full;
  std::free(full);
  return Outcome{};
}

Outcome Rename(const std::string& from, const std::string& to) { return FromReturn(::rename(from.c_str(), to.c_str())); }
Outcome Unlink(const std::string& path) { return FromReturn(::unlink(path.c_str())); }

Outcome GetAttribute(const std::string& path, const char* name, void* value, std::size_t size) {
  return FromReturn(::getxattr(path.c_str(), name, value, size));
}
Outcome SetAttribute(const std::string& path, const char* name, const void* value, std::size_t size) {
  return FromReturn(::setxattr(path.c_str(), name, value, size, 0));
}
Outcome RemoveAttribute(const std::string& path, const char* name) { return FromReturn(::removexattr(path.c_str(), name)); }

Outcome CurrentDirectory(std::string* path) {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      *path = buffer.data();
      return Outcome{};
    }
    if (errno != ERANGE || buffer.size() > (1u << 20)) return FromReturn(-1);
    buffer.resize(buffer.size() * 2);
  }
}

Outcome ChangeDirectory(const std::string& path) { return FromReturn(::chdir(path.c_str())); }

Outcome OpenDirectory(const std::string& path, DirectoryStream* stream) {
  stream->handle = ::opendir(path.c_str());
  return stream->handle != nullptr ? Outcome{} : FromReturn(-1);
}

Outcome ReadDirectory(DirectoryStream* stream, std::string* name) {
  errno = 0;
  const dirent* entry = ::readdir(stream->handle);
  if (entry == nullptr) {
    name->clear();
    return errno != 0 ? Outcome{-1, errno} : Outcome{};
  }
  *name = entry->d_name;
  return Outcome{1, 0};
}

Outcome CloseDirectory(DirectoryStream* stream) {
  if (stream->handle == nullptr) return Outcome{};
  int rc = ::closedir(stream->handle);
  stream->handle = nullptr;
  return FromReturn(rc);
}

}  // namespace host::posix
