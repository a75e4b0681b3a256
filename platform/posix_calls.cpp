// The host layer's system calls, each wrapped once (see posix_calls.h).
#include "platform/posix_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#ifdef DRAVELON_FAULT_INJECTION
#include "platform/fault_injection.h"
#endif

namespace host::posix {
namespace {

// Wraps system calls so that callers get an Outcome: the call's value with error 0, or -1 with the
// errno. FromReturn builds most of these straight after the call, before another call can change
// errno. Opens, reads and writes start again when a signal interrupts them, but a short read or
// write goes back to the caller, who must continue it. Test builds can make chosen calls fail
// before they reach the kernel. OneOrderedJournal differs: it judges from the mount table whether
// a file's device keeps an ordered journal, and remembers the answer.
Outcome FromReturn(std::int64_t value) {
  // A failure that left errno at 0 becomes EIO, so that -1 is never paired with error 0.
  if (value < 0) return Outcome{-1, errno != 0 ? errno : EIO};
  return Outcome{value, 0};
}

#ifdef DRAVELON_FAULT_INJECTION
// Test builds: the call in hand fails instead, when it is the one chosen to fail.
#define DRAVELON_INJECT(kind)                                        \
  do {                                                               \
    fault::Step injected = fault::Take(fault::Kind::kind);           \
    if (injected.error != 0) return Outcome{-1, injected.error};     \
  } while (false)
#else
// Elsewhere the macro is an empty statement and its argument is dropped, so the fault kinds need
// not be declared.
#define DRAVELON_INJECT(kind) \
  do {                        \
  } while (false)
#endif

}  // namespace

Outcome Open(const std::string& path, int flags, mode_t mode) {
  DRAVELON_INJECT(Open);
  for (;;) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EINTR) return FromReturn(fd);
  }
}

// Not repeated on EINTR, unlike Open: Linux has released the descriptor by then, and a second
// close could hit a file that another thread has just been given under the same number.
Outcome Close(int fd) {
#ifdef DRAVELON_FAULT_INJECTION
  // A close that fails has still released the handle, as on Linux.
  fault::Step injected = fault::Take(fault::Kind::Close);
  if (injected.error != 0) {
    (void)::close(fd);
    return Outcome{-1, injected.error};
  }
#endif
  return FromReturn(::close(fd));
}

Outcome Read(int fd, void* buffer, std::size_t count) {
#ifdef DRAVELON_FAULT_INJECTION
  // Standard input, output and error (0 to 2) are spared.
  if (fd > 2) {
    fault::Step injected = fault::Take(fault::Kind::Read);
    if (injected.error != 0) return Outcome{-1, injected.error};
    // Value 0 without an error is what a real end of file gives.
    if (injected.atEnd) return Outcome{0, 0};
    if (injected.shorten) count /= 2;
  }
#endif
  for (;;) {
    ssize_t got = ::read(fd, buffer, count);
    if (got >= 0 || errno != EINTR) return FromReturn(got);
  }
}

Outcome Write(int fd, const void* buffer, std::size_t count) {
#ifdef DRAVELON_FAULT_INJECTION
  if (fd > 2) {
    fault::Step injected = fault::Take(fault::Kind::Write);
    if (injected.error != 0) return Outcome{-1, injected.error};
    if (injected.shorten) {
      // A full disk cuts short only a write that needs new space: bytes written over bytes the
      // file has are in place already, and that write fails whole.
      struct stat status {};
      const off_t at = ::lseek(fd, 0, SEEK_CUR);
      // In a file of 1000 bytes, 300 bytes written at 200 end at 500 and fail whole; written at
      // 900 they would end at 1200, so the write is cut to 150. On a pipe the seek gives -1, and
      // the write is cut as well.
      if (::fstat(fd, &status) == 0 && at >= 0 && at + static_cast<off_t>(count) <= status.st_size) {
        return Outcome{-1, ENOSPC};
      }
      count /= 2;
    }
  }
#endif
  for (;;) {
    ssize_t put = ::write(fd, buffer, count);
    if (put >= 0 || errno != EINTR) return FromReturn(put);
  }
}

Outcome Seek(int fd, std::int64_t offset, int whence) {
  DRAVELON_INJECT(Seek);
  return FromReturn(::lseek(fd, static_cast<off_t>(offset), whence));
}
Outcome Truncate(int fd, std::int64_t length) {
  DRAVELON_INJECT(Truncate);
  return FromReturn(::ftruncate(fd, static_cast<off_t>(length)));
}
Outcome Sync(int fd) {
  DRAVELON_INJECT(Sync);
  return FromReturn(::fsync(fd));
}
Outcome DataSync(int fd) {
  // Shares its fault kind with Sync and WaitWriteBack, so a fault of that kind can strike any of
  // the three.
  DRAVELON_INJECT(Sync);
  // fdatasync leaves out metadata that reading the data back does not need, such as the times, but
  // does store a changed size.
  return FromReturn(::fdatasync(fd));
}
// Offset 0 with length 0 covers the file to its end. This only starts the writing of dirty pages;
// WaitWriteBack waits for it. Neither commits metadata, so they do not replace a sync by
// themselves.
Outcome StartWriteBack(int fd) { return FromReturn(::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE)); }
Outcome WaitWriteBack(int fd) {
  DRAVELON_INJECT(Sync);
  return FromReturn(::sync_file_range(
      fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER));
}
namespace {
// Declared ahead because OneOrderedJournal calls it before its definition.
bool OrderedJournalMount(dev_t deviceNumber);
}  // namespace

// The file system's type and options as /proc/self/mountinfo gives them for the file's device:
// only ext3 and ext4 in their ordered or journal data modes and xfs qualify. ext2 (the same
// statfs number as ext4, and no journal), ext4 mounted data=writeback and every file system that
// cannot be told get a sync of each file instead. DRAVELON_SYNC=full turns the shortcut off
// everywhere: every file gets its fdatasync, whatever the file system.
bool OneOrderedJournal(int fd) {
  // Tested before the remembered answers, so the setting is neither stored with them nor overruled
  // by them.
  if (const char* mode = std::getenv("DRAVELON_SYNC"); mode != nullptr && std::string_view(mode) == "full") {
    return false;
  }
  struct stat status {};
  // Any doubt gives false, which costs a sync for each file but no data.
  if (::fstat(fd, &status) != 0) return false;
  // Mounts do not change their data mode under a running program: each device is looked up once.
  static std::mutex guard;
  static std::map<dev_t, bool> known;
  // Held while the mount table is read too, so that threads asking about the same new device do
  // not both read it.
  std::lock_guard<std::mutex> held(guard);
  if (auto seen = known.find(status.st_dev); seen != known.end()) return seen->second;
  const bool ordered = OrderedJournalMount(status.st_dev);
  known.emplace(status.st_dev, ordered);
  return ordered;
}

namespace {
// Whether the mount of the device keeps one journal committed in order (see above).
bool OrderedJournalMount(dev_t deviceNumber) {
  // The mount table writes a device as two decimal numbers, such as "8:1".
  const std::string device = std::to_string(major(deviceNumber)) + ":" + std::to_string(minor(deviceNumber));
  std::FILE* mounts = std::fopen("/proc/self/mountinfo", "re");
  if (mounts == nullptr) return false;
  bool ordered = false;
  char* line = nullptr;
  std::size_t capacity = 0;
  // getline allocates the line and enlarges it as needed, reusing it from one round to the next;
  // it is freed once, after the loop.
  while (::getline(&line, &capacity, mounts) > 0) {
    // "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue"
    std::string text(line);
    std::size_t first = text.find(' ');
    std::size_t second = first == std::string::npos ? first : text.find(' ', first + 1);
    std::size_t third = second == std::string::npos ? second : text.find(' ', second + 1);
    // In the sample the blanks are at 2, 5 and 10, so the four characters from 6 on, "98:0", are
    // the device. A missing blank carries npos through to third, and the line is skipped.
    if (third == std::string::npos || text.compare(second + 1, third - second - 1, device) != 0) continue;
    // The number of optional fields such as "master:1" varies, so the type is found by the lone
    // dash and not by counting. In the sample rest starts at "ext3".
    std::size_t dash = text.find(" - ");
    if (dash == std::string::npos) break;
    std::string rest = text.substr(dash + 3);
    std::string type = rest.substr(0, rest.find(' '));
    const bool writeback = rest.find("data=writeback") != std::string::npos;
    // For ext3 and ext4 only an explicit data=writeback disqualifies the mount. The first line of
    // the device decides, as its other mounts share the file system's options given after the
    // dash.
    ordered = type == "xfs" || ((type == "ext4" || type == "ext3") && !writeback);
    break;
  }
  std::free(line);
  std::fclose(mounts);
  return ordered;
}
}  // namespace

Outcome Lock(int fd, int operation) { return FromReturn(::flock(fd, operation)); }
Outcome FileStatus(int fd, struct stat* status) { return FromReturn(::fstat(fd, status)); }
// Follows a symbolic link to its target; LinkStatus describes the link itself.
Outcome PathStatus(const std::string& path, struct stat* status) { return FromReturn(::stat(path.c_str(), status)); }
Outcome ChangeMode(int fd, mode_t mode) { return FromReturn(::fchmod(fd, mode)); }
Outcome ChangePathMode(const std::string& path, mode_t mode) { return FromReturn(::chmod(path.c_str(), mode)); }
Outcome ChangeOwner(int fd, uid_t owner, gid_t group) { return FromReturn(::fchown(fd, owner, group)); }
Outcome LinkStatus(const std::string& path, struct stat* status) { return FromReturn(::lstat(path.c_str(), status)); }

Outcome ResolvePath(const std::string& path, std::string* resolved) {
  // With a null buffer realpath allocates the result, which must be freed here after it is copied.
  // It fails when a part of the path does not exist.
  char* full = ::realpath(path.c_str(), nullptr);
  if (full == nullptr) return FromReturn(-1);
  *resolved = full;
  std::free(full);
  return Outcome{};
}

Outcome Rename(const std::string& from, const std::string& to) {
  DRAVELON_INJECT(Rename);
  return FromReturn(::rename(from.c_str(), to.c_str()));
}
Outcome RenameNoReplace(const std::string& from, const std::string& to) {
  DRAVELON_INJECT(Rename);
  // The kernel checks for the target and renames in one step, so no other process can slip a file
  // in between; a target that exists gives EEXIST. Rename replaces it instead.
  return FromReturn(::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE));
}
Outcome Unlink(const std::string& path) {
  DRAVELON_INJECT(Delete);
  return FromReturn(::unlink(path.c_str()));
}

Outcome OpenAt(int dirfd, const std::string& name, int flags, mode_t mode) {
  DRAVELON_INJECT(Open);
  for (;;) {
    int fd = ::openat(dirfd, name.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EINTR) return FromReturn(fd);
  }
}
Outcome LinkStatusAt(int dirfd, const std::string& name, struct stat* status) {
  return FromReturn(::fstatat(dirfd, name.c_str(), status, AT_SYMLINK_NOFOLLOW));
}
Outcome PathStatusAt(int dirfd, const std::string& name, struct stat* status) {
  return FromReturn(::fstatat(dirfd, name.c_str(), status, 0));
}
Outcome UnlinkAt(int dirfd, const std::string& name) {
  DRAVELON_INJECT(Delete);
  // With flags 0 a directory is not removed.
  return FromReturn(::unlinkat(dirfd, name.c_str(), 0));
}
Outcome ReadLinkAt(int dirfd, const std::string& name, std::string* target) {
  std::vector<char> buffer(PATH_MAX + 1);
  ssize_t got = ::readlinkat(dirfd, name.c_str(), buffer.data(), buffer.size() - 1);
  if (got < 0) return FromReturn(got);
  // readlinkat adds no zero byte at the end, so the returned length alone bounds the target.
  target->assign(buffer.data(), static_cast<std::size_t>(got));
  return Outcome{got, 0};
}
Outcome GetFileAttribute(int fd, const char* name, void* value, std::size_t size) {
  return FromReturn(::fgetxattr(fd, name, value, size));
}
Outcome SetFileAttribute(int fd, const char* name, const void* value, std::size_t size) {
  // Flags 0 creates the attribute or replaces its value, whichever applies.
  return FromReturn(::fsetxattr(fd, name, value, size, 0));
}
Outcome RemoveFileAttribute(int fd, const char* name) { return FromReturn(::fremovexattr(fd, name)); }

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
    // ERANGE means that the buffer is too small, and it is doubled. Past 1 MiB the call gives up,
    // so a path that never fits cannot make it grow without end.
    if (errno != ERANGE || buffer.size() > (1u << 20)) return FromReturn(-1);
    buffer.resize(buffer.size() * 2);
  }
}

Outcome ChangeDirectory(const std::string& path) {
  DRAVELON_INJECT(ChangeDirectory);
  return FromReturn(::chdir(path.c_str()));
}

Outcome OpenDirectoryHandle(const std::string& path, int* fd) {
  DRAVELON_INJECT(Search);
  for (;;) {
    int opened = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened >= 0) {
      *fd = opened;
      return Outcome{opened, 0};
    }
    if (errno != EINTR) return FromReturn(-1);
  }
}
Outcome ReadDirectoryOf(int dirfd, DirectoryStream* stream) {
  DRAVELON_INJECT(Search);
  // The stream takes over its descriptor and closes it in CloseDirectory, so it gets a copy and
  // dirfd stays open. The copy shares its read position with dirfd, hence the rewind: without it a
  // second listing would begin where the first one stopped.
  int copy = ::fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return FromReturn(-1);
  stream->handle = ::fdopendir(copy);
  if (stream->handle == nullptr) {
    // The Outcome is taken before the close, which could change errno.
    Outcome failed = FromReturn(-1);
    (void)::close(copy);
    return failed;
  }
  ::rewinddir(stream->handle);
  return Outcome{};
}

Outcome OpenDirectory(const std::string& path, DirectoryStream* stream) {
  DRAVELON_INJECT(Search);
  stream->handle = ::opendir(path.c_str());
  return stream->handle != nullptr ? Outcome{} : FromReturn(-1);
}

Outcome ReadDirectory(DirectoryStream* stream, std::string* name) {
  DRAVELON_INJECT(Search);
  // readdir returns null both at the end and on an error, and leaves errno alone at the end; only
  // clearing it first tells the two apart.
  errno = 0;
  const dirent* entry = ::readdir(stream->handle);
  if (entry == nullptr) {
    // The end is an empty name with success, a sign that no real entry can give.
    name->clear();
    return errno != 0 ? Outcome{-1, errno} : Outcome{};
  }
  *name = entry->d_name;
  return Outcome{1, 0};
}

Outcome CloseDirectory(DirectoryStream* stream) {
  if (stream->handle == nullptr) return Outcome{};
  int rc = ::closedir(stream->handle);
  // Cleared even when closedir fails, so that a second call does nothing instead of closing a
  // freed stream.
  stream->handle = nullptr;
  return FromReturn(rc);
}

}  // namespace host::posix
