// An outside program's files: listings, syncs, second names and the processes that run it.
#include "platform/outside_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/dos_errors.h"
#include "platform/new_file_owner.h"
#include "platform/posix_calls.h"

namespace host {
namespace {

// Does an outside program's file chores by plain host path: listing, syncing, second names,
// directories, removal and locks, and searches /proc for the processes that run a program. Errors
// from the system become DOS codes, mostly through Failed; some cases pick their code directly,
// such as 80 for a name already taken. KeepSecondName prefers a hard link and otherwise builds a
// synced copy under a temporary name. ProcessesRunning puts its records together from ProcText,
// BootTime and StartOf. TakeLock passes its locked descriptor to a HeldLock, whose life is that of
// the lock.
Status Failed(int error, Operation operation, const std::string& path) {
  return Status(DosErrorForPath(error, operation, path));
}

// A small text file of /proc, read whole (at most 64 KiB).
std::string ProcText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  char buffer[4096];
  // Files in /proc give no useful size beforehand, so the text grows by chunks. The limit is
  // tested before a chunk is read: 16 full chunks of 4096 bytes make 65536 and end the loop.
  while (in && text.size() < 65536) {
    in.read(buffer, sizeof buffer);
    // The read that meets the end fails the stream but still counts its bytes, so the last partial
    // chunk is kept. A file that could not be opened never gets here and gives an empty text.
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  return text;
}

// The moment of boot in seconds since 1970, to which StartOf adds a process's ticks. Without a
// btime line it is 0, and start times then count from boot.
std::int64_t BootTime() {
  std::istringstream lines(ProcText("/proc/stat"));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, 6, "btime ") == 0) return std::strtoll(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// The start of the process in seconds since 1970 (field 22 of /proc/<pid>/stat, after the
// command name in parentheses, which may hold blanks and parentheses itself).
std::int64_t StartOf(const std::string& pidText, std::int64_t bootTime) {
  std::string stat = ProcText("/proc/" + pidText + "/stat");
  // The last ")" ends the command name, whatever the name holds: in "7 (a) b) S 1" the rest begins
  // before the S.
  std::string::size_type close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  // The first field after the name is number 3, so the count starts there. Field 22 is in clock
  // ticks since boot: at 100 ticks a second, 250000 means 2500 seconds after bootTime.
  for (int k = 3; k <= 22 && fields >> field; ++k) {
    if (k == 22) {
      long ticks = ::sysconf(_SC_CLK_TCK);
      return bootTime + std::strtoll(field.c_str(), nullptr, 10) / (ticks > 0 ? ticks : 100);
    }
  }
  return 0;
}

}  // namespace

Result<std::vector<std::string>> RegularFileNames(const std::string& hostDirectory) {
  posix::DirectoryStream stream;
  posix::Outcome opened = posix::OpenDirectory(hostDirectory, &stream);
  if (!opened.ok()) {
    return Status(opened.error == ENOENT ? dos::PathNotFound : DosErrorFromErrno(opened.error, Operation::Directory));
  }
  std::vector<std::string> names;
  std::string base = hostDirectory.empty() || hostDirectory.back() == '/' ? hostDirectory : hostDirectory + "/";
  for (;;) {
    std::string name;
    posix::Outcome read = posix::ReadDirectory(&stream, &name);
    if (!read.ok()) {
      (void)posix::CloseDirectory(&stream);
      return Status(DosErrorFromErrno(read.error, Operation::Directory));
    }
    // An empty name with success is how ReadDirectory reports the end of the listing.
    if (name.empty()) break;
    if (name == "." || name == "..") continue;
    struct stat status {};
    // An entry deleted since it was listed fails here and is left out without an error.
    if (posix::LinkStatus(base + name, &status).ok() && S_ISREG(status.st_mode)) names.push_back(name);
  }
  (void)posix::CloseDirectory(&stream);
  return names;
}

Status SyncFileData(const std::string& hostPath) {
  // O_NONBLOCK keeps the open from waiting on a FIFO of that name; the check for a regular file
  // can only follow once there is a handle.
  posix::Outcome opened = posix::Open(hostPath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (!opened.ok()) return Failed(opened.error, Operation::Open, hostPath);
  int fd = static_cast<int>(opened.value);
  struct stat status {};
  Status result;
  if (!posix::FileStatus(fd, &status).ok() || !S_ISREG(status.st_mode)) {
    // EINVAL from the sync means that the file system has no sync for this file, and counts as
    // success.
    result = Status(dos::AccessDenied);
  } else if (posix::Outcome synced = posix::DataSync(fd); !synced.ok() && synced.error != EINVAL) {
    result = Failed(synced.error, Operation::Write, hostPath);
  }
  (void)posix::Close(fd);
  return result;
}

Status KeepSecondName(const std::string& fromHostPath, const std::string& toHostPath) {
  if (::link(fromHostPath.c_str(), toHostPath.c_str()) == 0) return {};
  int linkError = errno;
  if (linkError == EEXIST) return Status(DosError(80));
  // These four errors mean that a link cannot be made here (another file system, links not
  // supported or too many), while the data can still be copied. Any other error would hit the copy
  // too, or needs reporting, so it ends the call.
  if (linkError != EXDEV && linkError != EPERM && linkError != EMLINK && linkError != ENOTSUP) {
    return Failed(linkError, Operation::Other, toHostPath);
  }
  // No hard links here: a copy, its data on the disk before it gets its name.
  posix::Outcome in = posix::Open(fromHostPath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (!in.ok()) return Failed(in.error, Operation::Open, fromHostPath);
  std::string temp = toHostPath + ".part";
  // O_EXCL makes the temporary file ours alone: when the name exists already the call fails before
  // the cleanup below, so a file made by someone else is not unlinked.
  posix::Outcome out = posix::Open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
  if (!out.ok()) {
    (void)posix::Close(static_cast<int>(in.value));
    return Failed(out.error, Operation::Open, temp);
  }
  GiveFolderOwnership(static_cast<int>(out.value), temp);
  Status result;
  char buffer[65536];
  for (;;) {
    posix::Outcome got = posix::Read(static_cast<int>(in.value), buffer, sizeof buffer);
    if (!got.ok()) { result = Failed(got.error, Operation::Read, fromHostPath); break; }
    if (got.value == 0) break;
    std::size_t done = 0;
    // A write may take fewer bytes than it was given, so the rest is offered again from done: of
    // 65536 bytes with 40000 taken, the next write gets 25536.
    while (result.ok() && done < static_cast<std::size_t>(got.value)) {
      posix::Outcome put = posix::Write(static_cast<int>(out.value), buffer + done, static_cast<std::size_t>(got.value) - done);
      if (!put.ok()) result = Failed(put.error, Operation::Write, temp);
      else done += static_cast<std::size_t>(put.value);
    }
    if (!result.ok()) break;
  }
  if (result.ok()) {
    posix::Outcome synced = posix::DataSync(static_cast<int>(out.value));
    if (!synced.ok()) result = Failed(synced.error, Operation::Write, temp);
  }
  (void)posix::Close(static_cast<int>(in.value));
  (void)posix::Close(static_cast<int>(out.value));
  if (result.ok()) {
    // The link found the name free, but another process may have made it during the copy; this
    // rename refuses to replace it and gives error 80, as the link does.
    posix::Outcome renamed = posix::RenameNoReplace(temp, toHostPath);
    if (!renamed.ok()) result = renamed.error == EEXIST ? Status(DosError(80)) : Failed(renamed.error, Operation::Other, toHostPath);
  }
  if (!result.ok()) (void)posix::Unlink(temp);
  return result;
}

Status MakeDirectory(const std::string& hostPath) {
  if (::mkdir(hostPath.c_str(), 0777) == 0) {
    // made by root's cron run: the folder's owner keeps the use of it
    posix::Outcome opened = posix::Open(hostPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    // The directory exists by now, so a failure to open it for the change of owner does not fail
    // the call.
    if (opened.ok()) {
      GiveFolderOwnership(static_cast<int>(opened.value), hostPath);
      (void)posix::Close(static_cast<int>(opened.value));
    }
    return {};
  }
  if (errno == EEXIST) {
    struct stat status {};
    // A directory that is there already is success; a symbolic link is refused even when it leads
    // to a directory, since the status is that of the link itself.
    if (posix::LinkStatus(hostPath, &status).ok() && S_ISDIR(status.st_mode)) return {};
    return Status(dos::AccessDenied);
  }
  return Failed(errno, Operation::Directory, hostPath);
}

Status RemoveName(const std::string& hostPath) {
  struct stat status {};
  if (posix::LinkStatus(hostPath, &status).ok() && S_ISDIR(status.st_mode)) return Status(dos::AccessDenied);
  posix::Outcome removed = posix::Unlink(hostPath);
  if (!removed.ok()) return Failed(removed.error, Operation::Other, hostPath);
  return {};
}

Result<PlainFileFacts> FactsOf(const std::string& hostPath) {
  struct stat status {};
  posix::Outcome found = posix::LinkStatus(hostPath, &status);
  PlainFileFacts facts;
  if (!found.ok()) {
    // ENOTDIR means that a part of the path before the name is a file, so the name cannot exist
    // either.
    if (found.error == ENOENT || found.error == ENOTDIR) return facts;
    return Failed(found.error, Operation::Other, hostPath);
  }
  facts.exists = true;
  facts.regular = S_ISREG(status.st_mode);
  facts.size = static_cast<std::int64_t>(status.st_size);
  facts.modified = static_cast<std::int64_t>(status.st_mtim.tv_sec);
  return facts;
}

std::string ResolvedPath(const std::string& hostPath) {
  std::string resolved;
  if (posix::ResolvePath(hostPath, &resolved).ok()) return resolved;
  return hostPath;
}

bool ProcessRuns(int pid) {
  // To kill, 0 and negative numbers mean process groups or all processes, so they would not answer
  // for one process.
  if (pid <= 0) return false;
  // Signal 0 is only a check and is not delivered. A refusal such as EPERM proves that the process
  // exists; only ESRCH says that it does not.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

std::vector<RunningProgram> ProcessesRunning(const std::string& programHostPath) {
  std::vector<RunningProgram> found;
  struct stat program {};
  if (!posix::PathStatus(programHostPath, &program).ok()) return found;
  posix::DirectoryStream stream;
  if (!posix::OpenDirectory("/proc", &stream).ok()) return found;
  std::int64_t bootTime = BootTime();
  const std::string self = std::to_string(::getpid());
  for (;;) {
    std::string name;
    if (!posix::ReadDirectory(&stream, &name).ok() || name.empty()) break;
    // Only the entries of /proc made of digits alone are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos || name == self) continue;
    struct stat exe {};
    // Following the exe link reaches the program file itself. It fails for a process that has
    // ended, or one whose link this user may not read; such processes are left out.
    if (!posix::PathStatus("/proc/" + name + "/exe", &exe).ok()) continue;
    if (exe.st_dev != program.st_dev || exe.st_ino != program.st_ino) continue;
    RunningProgram running;
    running.pid = std::atoi(name.c_str());
    running.started = StartOf(name, bootTime);
    std::string words = ProcText("/proc/" + name + "/cmdline");
    std::string::size_type start = 0;
    // Each argument ends in a zero byte, so "a\0\0b\0" gives "a", an empty argument and "b".
    while (start < words.size()) {
      std::string::size_type end = words.find('\0', start);
      if (end == std::string::npos) end = words.size();
      running.arguments.push_back(words.substr(start, end - start));
      start = end + 1;
    }
    std::string cwd;
    if (posix::ResolvePath("/proc/" + name + "/cwd", &cwd).ok()) running.workingDirectory = cwd;
    found.push_back(std::move(running));
  }
  (void)posix::CloseDirectory(&stream);
  return found;
}

// Closes the lock held so far before taking over the other's; the other is left at -1 so that its
// destructor does not close the same descriptor.
HeldLock& HeldLock::operator=(HeldLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

HeldLock::~HeldLock() {
  if (fd_ >= 0) ::close(fd_);   // the lock goes with the descriptor
}

Result<HeldLock> TakeLock(const std::string& hostPath) {
  bool made = false;
  int fd = ::open(hostPath.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(hostPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    made = fd >= 0;
    // Another process made the file between the two opens, so its file is opened instead. The
    // exclusive create is what tells reliably whether this call made the file, and only then is
    // its owner changed.
    if (fd < 0 && errno == EEXIST) fd = ::open(hostPath.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  }
  if (fd < 0) return Failed(errno, Operation::Open, hostPath);
  struct stat facts {};
  if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode)) {
    ::close(fd);
    return Status(dos::AccessDenied);
  }
  if (made) GiveFolderOwnership(fd, hostPath);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int failed = errno;
    ::close(fd);
    // A lock held elsewhere is reported as EACCES, which gives the caller the same error 5 as a
    // refused open.
    return Failed(failed == EWOULDBLOCK ? EACCES : failed, Operation::Lock, hostPath);
  }
  return HeldLock(fd);
}

}  // namespace host
