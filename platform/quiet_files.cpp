// Looking at a board's files without touching them: lstat and stat, reads with O_NOATIME and
// O_NONBLOCK and no lock, directory listings through a descriptor opened the same way.
#include "platform/quiet_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos_errors.h"
#include "platform/file.h"
#include "platform/file_attributes.h"

namespace host {
namespace {

EntryKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::Regular;
  if (S_ISDIR(mode)) return EntryKind::Directory;
  if (S_ISLNK(mode)) return EntryKind::SymbolicLink;
  return EntryKind::Other;
}

// Opens for reading only: no lock, no wait, and the access time left alone where the host lets
// us (O_NOATIME is refused with EPERM on another user's file unless we are root).
int OpenQuietly(const std::string& path, int extra) {
  const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | extra;
  int fd = ::open(path.c_str(), flags | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = ::open(path.c_str(), flags);
  return fd;
}

}  // namespace

bool LinkOwnerRuleHolds(std::uint32_t linkOwner, std::uint32_t targetOwner) {
  return linkOwner == targetOwner || linkOwner == static_cast<std::uint32_t>(::geteuid());
}

Inspection Inspect(const std::string& hostPath) {
  Inspection found;
  struct stat link {};
  if (::lstat(hostPath.c_str(), &link) != 0) return found;
  found.kind = KindOf(link.st_mode);
  found.linkOwner = link.st_uid;
  struct stat target = link;
  if (found.kind == EntryKind::SymbolicLink) {
    if (::stat(hostPath.c_str(), &target) != 0) {
      found.targetKind = EntryKind::Missing;
      return found;
    }
  }
  found.targetKind = KindOf(target.st_mode);
  found.targetOwner = target.st_uid;
  found.linkAllowed = found.kind != EntryKind::SymbolicLink || LinkOwnerRuleHolds(link.st_uid, target.st_uid);
  found.size = static_cast<std::int64_t>(target.st_size);
  found.attributes = HostAttributes(hostPath, target);
  return found;
}

bool WritableByRunningUser(const std::string& hostPath) {
  return ::faccessat(AT_FDCWD, hostPath.c_str(), W_OK, AT_EACCESS) == 0;
}

QuietReader::QuietReader(QuietReader&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

QuietReader& QuietReader::operator=(QuietReader&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

QuietReader::~QuietReader() {
  if (fd_ >= 0) ::close(fd_);
}

Result<QuietReader> QuietReader::Open(const std::string& hostPath) {
  const int fd = OpenQuietly(hostPath, 0);
  if (fd < 0) return Status(DosErrorForPath(errno, Operation::Open, hostPath));
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return Status(dos::AccessDenied);   // only regular files are read
  }
  return QuietReader(fd);
}

Result<std::int64_t> QuietReader::Size() const {
  struct stat status {};
  if (::fstat(fd_, &status) != 0) return Status(dos::InvalidHandle);
  return static_cast<std::int64_t>(status.st_size);
}

Result<std::size_t> QuietReader::ReadAt(std::int64_t position, void* buffer, std::size_t count) const {
  std::size_t got = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (got < count) {
    const ssize_t n = ::pread(fd_, bytes + got, count - got, static_cast<off_t>(position) + static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status(dos::ShortRead);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

Result<std::string> ReadQuietly(const std::string& hostPath, std::size_t limit) {
  Result<QuietReader> opened = QuietReader::Open(hostPath);
  if (!opened.ok()) return opened.status();
  Result<std::int64_t> size = opened.value().Size();
  if (!size.ok()) return size.status();
  std::size_t want = static_cast<std::size_t>(size.value());
  if (want > limit) want = limit;
  std::string bytes(want, '\0');
  Result<std::size_t> got = opened.value().ReadAt(0, bytes.data(), want);
  if (!got.ok()) return got.status();
  bytes.resize(got.value());
  return bytes;
}

Result<std::vector<ListedEntry>> ListQuietly(const std::string& hostPath,
                                             const std::function<bool(std::string_view name)>& inspect) {
  const int fd = OpenQuietly(hostPath, O_DIRECTORY);
  if (fd < 0) return Status(errno == ENOENT || errno == ENOTDIR ? dos::PathNotFound : DosErrorForPath(errno, Operation::Open, hostPath));
  DIR* folder = ::fdopendir(fd);
  if (folder == nullptr) {
    ::close(fd);
    return Status(dos::PathNotFound);
  }
  std::string prefix = hostPath;
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  std::vector<ListedEntry> entries;
  while (const dirent* entry = ::readdir(folder)) {
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    ListedEntry listed;
    listed.name = std::string(name);
    switch (entry->d_type) {
      case DT_REG: listed.kind = EntryKind::Regular; break;
      case DT_DIR: listed.kind = EntryKind::Directory; break;
      case DT_LNK: listed.kind = EntryKind::SymbolicLink; break;
      case DT_UNKNOWN: {
        struct stat status {};
        listed.kind = ::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 ? KindOf(status.st_mode)
                                                                                     : EntryKind::Missing;
        break;
      }
      default: listed.kind = EntryKind::Other; break;
    }
    if (inspect && inspect(name)) {
      listed.inspected = true;
      listed.details = Inspect(prefix + listed.name);
    }
    entries.push_back(std::move(listed));
  }
  ::closedir(folder);
  // In byte order of the names, so that a report lists a folder's findings the same way each time.
  std::sort(entries.begin(), entries.end(), [](const ListedEntry& a, const ListedEntry& b) { return a.name < b.name; });
  return entries;
}

bool ProcessRuns(long processId) {
  if (processId <= 0) return false;
  return ::kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM;
}

}  // namespace host
