// The board-busy flag waited for and the run flag held: existence checks, an exclusive create
// and an flock lock that tells a live holder from one that died.
#include "platform/board_flags.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/dos_path.h"
#include "platform/process.h"
#include "platform/signal_removal.h"
#include "platform/terminal.h"

namespace host {
namespace {

constexpr int PollMilliseconds = 200;

struct RunFlag {
  int fd = -1;
  std::string hostPath;
  dev_t device = 0;
  ino_t inode = 0;
};
RunFlag held;

// Removed at the end of the program, only while it is still the file we hold.
void ReleaseRunFlag() {
  if (held.fd < 0) return;
  struct stat now {};
  if (::stat(held.hostPath.c_str(), &now) == 0 && now.st_dev == held.device && now.st_ino == held.inode) {
    (void)::unlink(held.hostPath.c_str());
  }
  ForgetAtSignal(held.hostPath);
  ::close(held.fd);
  held.fd = -1;
}

int BusyWaitSeconds() {
  const std::string setting = Environment("DRAVELON_BUSY_WAIT");
  if (setting.empty()) return DefaultBusyWaitSeconds;
  char* end = nullptr;
  const long seconds = std::strtol(setting.c_str(), &end, 10);
  if (end == setting.c_str() || *end != '\0' || seconds < 0) return DefaultBusyWaitSeconds;
  return seconds > 86400 ? 86400 : static_cast<int>(seconds);
}

bool Exists(const std::string& hostPath) {
  struct stat status {};
  return ::stat(hostPath.c_str(), &status) == 0;
}

// The flag's host path, or empty when the variable is unset or names no usable path.
std::string FlagPath(std::string_view variable) {
  const std::string value = Environment(variable);
  if (value.empty()) return {};
  Result<std::string> path = ToHostPathForCreation(value);
  return path.ok() ? path.value() : std::string();
}

enum class Take { Taken, HeldElsewhere, Failed };

// Takes the run flag: created exclusively, or an existing one whose lock is free. The lock, held
// while the program runs, is what tells a live holder from a dead one; the process id written
// into it is for the sysop and the board's batch file.
Take TakeRunFlag(const std::string& hostPath, long* holder) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Named for removal before an exclusive create, so that no signal leaves a new flag behind;
    // an existing flag, which may be another live run's, is named only once its lock is ours.
    RemoveAtSignal(hostPath);
    int fd = ::open(hostPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    const bool created = fd >= 0;
    if (!created) ForgetAtSignal(hostPath);
    if (!created && errno == EEXIST) fd = ::open(hostPath.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) continue;   // removed meanwhile: create it again
    if (fd < 0) return Take::Failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      char text[32] = {};
      const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
      *holder = got > 0 ? std::strtol(text, nullptr, 10) : 0;
      ::close(fd);
      ForgetAtSignal(hostPath);
      return Take::HeldElsewhere;
    }
    if (!created) RemoveAtSignal(hostPath);   // the lock is ours: the flag is this run's now
    // Locked: still the file of that name? Its last holder may have removed it just before.
    struct stat mine {};
    struct stat named {};
    if (::fstat(fd, &mine) != 0 || ::stat(hostPath.c_str(), &named) != 0 || mine.st_dev != named.st_dev ||
        mine.st_ino != named.st_ino) {
      ::close(fd);
      ForgetAtSignal(hostPath);
      continue;
    }
    const std::string text = std::to_string(::getpid()) + "\r\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
      ::close(fd);
      ForgetAtSignal(hostPath);
      return Take::Failed;
    }
    held = RunFlag{fd, hostPath, mine.st_dev, mine.st_ino};
    static bool registered = false;
    if (!registered) std::atexit(ReleaseRunFlag);
    registered = true;
    return Take::Taken;
  }
  return Take::Failed;
}

}  // namespace

BoardEntry EnterBoard(const std::function<void(const std::string&)>& announce) {
  const std::string busyVariable = Environment("DRAVELON_BUSY_FLAG");
  const std::string runVariable = Environment("DRAVELON_RUN_FLAG");
  const std::string busyFlag = FlagPath("DRAVELON_BUSY_FLAG");
  const std::string runFlag = held.fd >= 0 ? std::string() : FlagPath("DRAVELON_RUN_FLAG");
  if (!runVariable.empty() && held.fd < 0 && runFlag.empty()) {
    return {false, "The run flag " + runVariable + " (DRAVELON_RUN_FLAG) names no folder that exists."};
  }
  const int waitSeconds = BusyWaitSeconds();
  const long deadline = terminal::NowMs() + static_cast<long>(waitSeconds) * 1000L;
  bool announcedBusy = false;
  bool announcedRun = false;
  for (;;) {
    const bool busy = !busyFlag.empty() && Exists(busyFlag);
    long holder = 0;
    if (!busy && runFlag.empty()) return {true, {}};
    if (!busy) {
      Take taken = TakeRunFlag(runFlag, &holder);
      if (taken == Take::Failed) return {false, "The run flag " + runVariable + " cannot be created (" + runFlag + ")."};
      if (taken == Take::Taken) {
        if (busyFlag.empty() || !Exists(busyFlag)) return {true, {}};
        ReleaseRunFlag();   // the board came up meanwhile: it goes first
        continue;
      }
    }
    const std::string seconds = std::to_string(waitSeconds);
    if (terminal::NowMs() >= deadline) {
      if (busy) return {false, "The board stayed busy for " + seconds + " seconds (" + busyVariable + "): nothing done."};
      return {false, "Another run (process " + std::to_string(holder) + ") still holds " + runVariable + " after " +
                         seconds + " seconds: nothing done."};
    }
    if (busy && !announcedBusy) {
      announce("Waiting up to " + seconds + " seconds for the board to be free (" + busyVariable + " exists) ...");
      announcedBusy = true;
    }
    if (!busy && !announcedRun) {
      announce("Waiting up to " + seconds + " seconds for the run of process " + std::to_string(holder) +
               " to end (" + runVariable + ") ...");
      announcedRun = true;
    }
    Wait(PollMilliseconds);
  }
}

}  // namespace host
