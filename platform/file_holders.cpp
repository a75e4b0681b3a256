// Who else holds a board file: the open handles of other processes read from /proc/PID/fd and
// their access modes from /proc/PID/fdinfo, and the flock locks from /proc/locks. These are reads
// of the kernel's own tables, not file operations on the board, so they call the system directly.
#include "platform/file_holders.h"
#include "platform/file_holders_internal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "platform/terminal.h"

namespace host {
namespace {

using FileKey = std::pair<dev_t, ino_t>;

// A handle that some other process holds on a regular file: its process and descriptor number.
struct Handle {
  long pid;
  int fd;
};
using HeldFiles = std::multimap<FileKey, Handle>;

// A picture taken this long before a function begins (at start-up, as the program read its
// configuration) still serves it; an older one is taken again.
constexpr long FreshPictureMs = 1000;

int scanDepth = 0;
std::optional<HeldFiles> picture;   // the last one taken, kept for a HolderScan
long pictureTakenMs = 0;

bool CheckEnabled() {
  static const bool enabled = [] {
    const std::string setting = Environment("DRAVELON_HOLDER_CHECK");
    return !(setting == "0" || setting == "off" || setting == "OFF" || setting == "no" || setting == "NO");
  }();
  return enabled;
}

bool IsNumber(const char* name) {
  if (*name == '\0') return false;
  for (; *name != '\0'; ++name) {
    if (*name < '0' || *name > '9') return false;
  }
  return true;
}

// A small /proc file, whole; empty when it cannot be read.
std::string ReadSmallFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

// Every regular file that each other process holds, by device and inode.
HeldFiles ReadHeldFiles() {
  HeldFiles held;
  DIR* processes = ::opendir("/proc");
  if (processes == nullptr) return held;
  const long self = static_cast<long>(::getpid());
  while (const dirent* process = ::readdir(processes)) {
    if (!IsNumber(process->d_name)) continue;
    const long pid = std::strtol(process->d_name, nullptr, 10);
    if (pid == self) continue;
    const std::string fdDirectory = std::string("/proc/") + process->d_name + "/fd";
    const int directoryFd = ::open(fdDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd < 0) continue;   // gone, or another user's process
    DIR* handles = ::fdopendir(directoryFd);
    if (handles == nullptr) {
      ::close(directoryFd);
      continue;
    }
    while (const dirent* handle = ::readdir(handles)) {
      if (!IsNumber(handle->d_name)) continue;
      struct stat status {};
      if (::fstatat(directoryFd, handle->d_name, &status, 0) != 0 || !S_ISREG(status.st_mode)) continue;
      held.emplace(FileKey{status.st_dev, status.st_ino}, Handle{pid, std::atoi(handle->d_name)});
    }
    ::closedir(handles);
  }
  ::closedir(processes);
  return held;
}

// The handle still names the file, is open for writing and has no flock lock through it.
bool WritesWithoutLocks(const Handle& handle, const struct stat& file) {
  const std::string number = std::to_string(handle.pid);
  const std::string fd = std::to_string(handle.fd);
  struct stat now {};
  if (::stat(("/proc/" + number + "/fd/" + fd).c_str(), &now) != 0) return false;
  if (now.st_dev != file.st_dev || now.st_ino != file.st_ino) return false;
  const std::string info = ReadSmallFile("/proc/" + number + "/fdinfo/" + fd);
  const std::string::size_type flagsAt = info.find("flags:");
  if (flagsAt == std::string::npos) return false;
  const unsigned long flags = std::strtoul(info.c_str() + flagsAt + 6, nullptr, 8);
  if ((flags & O_ACCMODE) == O_RDONLY) return false;
  return info.find("\nlock:") == std::string::npos;
}

}  // namespace

HolderScan::HolderScan() {
  ++scanDepth;
  if (picture && terminal::NowMs() - pictureTakenMs > FreshPictureMs) picture.reset();
}

HolderScan::~HolderScan() {
  if (--scanDepth == 0) picture.reset();
}

bool HeldForWritingElsewhere(const struct stat& status) {
#ifdef __linux__
  if (!CheckEnabled()) return false;
  if (scanDepth == 0 || !picture) {
    picture = ReadHeldFiles();
    pictureTakenMs = terminal::NowMs();
  }
  const HeldFiles& held = *picture;
  auto [first, last] = held.equal_range(FileKey{status.st_dev, status.st_ino});
  for (auto it = first; it != last; ++it) {
    if (!WritesWithoutLocks(it->second, status)) continue;
    picture.reset();   // the next check, a retry, looks again
    return true;
  }
  return false;
#else
  (void)status;
  return false;
#endif
}

bool LockedOnlyByThisProcess(const struct stat& status) {
  const std::string locks = ReadSmallFile("/proc/locks");
  if (locks.empty()) return false;
  char key[64];
  std::snprintf(key, sizeof key, "%02x:%02x:%lu", major(status.st_dev), minor(status.st_dev),
                static_cast<unsigned long>(status.st_ino));
  const long self = static_cast<long>(::getpid());
  bool found = false;
  std::string::size_type start = 0;
  while (start < locks.size()) {
    std::string::size_type end = locks.find('\n', start);
    if (end == std::string::npos) end = locks.size();
    const std::string line = locks.substr(start, end - start);
    start = end + 1;
    // "1: FLOCK  ADVISORY  WRITE 21630 fe:00:10953876 0 EOF"; a waiter's line has "->".
    if (line.find(" FLOCK ") == std::string::npos || line.find("->") != std::string::npos) continue;
    const std::string::size_type at = line.find(key);
    if (at == std::string::npos || line[at - 1] != ' ' || (at + std::strlen(key) < line.size() && line[at + std::strlen(key)] != ' ')) continue;
    // The process id is the word before the file's key.
    std::string::size_type pidEnd = at - 1;
    while (pidEnd > 0 && line[pidEnd - 1] == ' ') --pidEnd;
    std::string::size_type pidStart = line.find_last_of(' ', pidEnd - 1);
    const long pid = std::strtol(line.c_str() + (pidStart == std::string::npos ? 0 : pidStart + 1), nullptr, 10);
    if (pid != self) return false;
    found = true;
  }
  return found;
}

FilesInUse FilesInUse::Take() {
  FilesInUse inUse;
#ifdef __linux__
  const std::string locks = ReadSmallFile("/proc/locks");
  if (locks.empty() && ::access("/proc/locks", R_OK) != 0) return inUse;
  // Each line names its file as "MAJ:MIN:INODE" (hexadecimal device numbers, decimal inode).
  std::string::size_type start = 0;
  while (start < locks.size()) {
    std::string::size_type end = locks.find('\n', start);
    if (end == std::string::npos) end = locks.size();
    std::string::size_type word = start;
    while (word < end) {
      while (word < end && locks[word] == ' ') ++word;
      std::string::size_type wordEnd = locks.find(' ', word);
      if (wordEnd == std::string::npos || wordEnd > end) wordEnd = end;
      const std::string text = locks.substr(word, wordEnd - word);
      const std::string::size_type first = text.find(':');
      const std::string::size_type second = first == std::string::npos ? first : text.find(':', first + 1);
      if (first != std::string::npos && first > 0 && second != std::string::npos && second > first + 1 &&
          second + 1 < text.size()) {
        const unsigned long majorNumber = std::strtoul(text.c_str(), nullptr, 16);
        const unsigned long minorNumber = std::strtoul(text.c_str() + first + 1, nullptr, 16);
        const unsigned long long inode = std::strtoull(text.c_str() + second + 1, nullptr, 10);
        inUse.files_.emplace(static_cast<std::uint64_t>(makedev(static_cast<unsigned>(majorNumber), static_cast<unsigned>(minorNumber))),
                             static_cast<std::uint64_t>(inode));
      }
      word = wordEnd;
    }
    start = end + 1;
  }
  if (CheckEnabled()) {
    for (const auto& held : ReadHeldFiles()) {
      inUse.files_.emplace(static_cast<std::uint64_t>(held.first.first), static_cast<std::uint64_t>(held.first.second));
    }
  }
  inUse.known_ = true;
#endif
  return inUse;
}

bool FilesInUse::InUse(std::uint64_t device, std::uint64_t inode) const {
  return !known_ || files_.count({device, inode}) > 0;
}

}  // namespace host
