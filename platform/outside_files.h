// Files that an outside program (a mail processor that syncs nothing) reads and writes, seen by the
// program that runs it: plain host paths, names listed as they are, data and names made to
// survive a power cut after the fact, and kept copies of its input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"

namespace host {

// The names of the regular files of a host directory (no links followed, "." names included),
// in no set order. Error 3 for a missing directory.
Result<std::vector<std::string>> RegularFileNames(const std::string& hostDirectory);

// The file's data (and size) on the disk; a regular file only, never through a symbolic link.
Status SyncFileData(const std::string& hostPath);

// A second name for the file (a hard link; a copy where the file system has none, its data synced
// before it gets the name). Never over an existing name (error 80).
Status KeepSecondName(const std::string& fromHostPath, const std::string& toHostPath);

// Creates the directory when it is missing (mode 0777 less the umask; under root with the owner
// and group of the folder it is made in).
Status MakeDirectory(const std::string& hostPath);

// Removes the name (never a directory; a link itself, not its target).
Status RemoveName(const std::string& hostPath);

struct PlainFileFacts {
  bool exists = false;
  bool regular = false;
  std::int64_t size = 0;
  std::int64_t modified = 0;   // seconds since 1970
};
// What lstat tells of the name; a missing name is exists = false, not an error.
Result<PlainFileFacts> FactsOf(const std::string& hostPath);

// The host path as the kernel resolves it (links and "." and ".." followed); the path itself when
// it cannot be resolved.
std::string ResolvedPath(const std::string& hostPath);

// Whether a process of that id runs (a zombie counts; pid reuse is not told apart).
bool ProcessRuns(int pid);

struct RunningProgram {
  int pid = 0;
  std::int64_t started = 0;             // seconds since 1970
  std::vector<std::string> arguments;   // argument 0 included
  std::string workingDirectory;
};
// The processes (as /proc shows them) that run the program file at hostPath (the same file, by
// device and inode), the calling process left out.
std::vector<RunningProgram> ProcessesRunning(const std::string& programHostPath);

// An exclusive lock on a host file (made, empty, when missing; never through a symbolic link),
// held for as long as the lock lives and let go by the kernel when the process ends: error 5 at
// once when another process holds it.
class HeldLock {
 public:
  HeldLock() = default;
  explicit HeldLock(int fd) : fd_(fd) {}
  HeldLock(HeldLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  HeldLock& operator=(HeldLock&& other) noexcept;
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  ~HeldLock();

 private:
  int fd_ = -1;
};
Result<HeldLock> TakeLock(const std::string& hostPath);

}  // namespace host
