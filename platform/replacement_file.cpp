// Files replaced whole: the new version written beside the old one under a hidden name, then
// synced and renamed over it, so that a reader or a crash sees either the old file or the new.
#include "platform/file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "platform/board_file_open.h"
#include "platform/dos_errors.h"
#include "platform/directory_names.h"
#include "platform/dos_path.h"
#include "platform/failure_report.h"
#include "platform/file_attributes.h"
#include "platform/file_locks.h"
#include "platform/new_file_owner.h"
#include "platform/posix_calls.h"
#include "platform/replacement_batch.h"
#include "platform/signal_removal.h"

namespace host {

namespace {

std::string ParentOf(const std::string& hostPath) {
  std::string::size_type slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return hostPath.substr(0, slash);
}

std::string BaseNameOf(const std::string& hostPath) {
  std::string::size_type slash = hostPath.find_last_of('/');
  return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

}  // namespace

// File systems that cannot sync a directory are accepted as they are.
void SyncDirectory(const std::string& directory) {
  posix::Outcome opened = posix::Open(directory, O_RDONLY | O_DIRECTORY);
  if (!opened.ok()) return;
  (void)posix::Sync(static_cast<int>(opened.value));
  (void)posix::Close(static_cast<int>(opened.value));
}

namespace {

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The process id in the name of a hidden temporary of this file (".NAME.<pid>.new" or
// ".NAME.<pid>-<n>.new"), 0 when the name is not one.
long TemporaryOwner(std::string_view entry, const std::string& baseName) {
  const std::string prefix = "." + baseName + ".";
  constexpr std::string_view suffix = ".new";
  if (entry.size() <= prefix.size() + suffix.size() || entry.substr(0, prefix.size()) != prefix) return 0;
  if (entry.substr(entry.size() - suffix.size()) != suffix) return 0;
  std::string_view middle = entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size());
  std::string_view number = middle.substr(0, middle.find('-'));
  if (!AllDigits(number) || number.size() > 9) return 0;
  if (number.size() < middle.size() && !AllDigits(middle.substr(number.size() + 1))) return 0;
  return std::stol(std::string(number));
}

// A replacement cut short by SIGKILL or a power cut leaves its temporary behind; the next run
// that replaces the same file removes those of processes that no longer run, and nothing else.
void RemoveStaleTemporaries(const std::string& directory, const std::string& baseName) {
  std::vector<std::string> stale;
  (void)ReadDirectoryNames(directory, [&](const std::string& entry) {
    const long owner = TemporaryOwner(entry, baseName);
    if (owner <= 0 || owner == static_cast<long>(::getpid())) return;
    if (::kill(static_cast<pid_t>(owner), 0) != 0 && errno == ESRCH) stale.push_back(entry);
  });
  for (const std::string& entry : stale) (void)posix::Unlink(directory + "/" + entry);
}

}  // namespace

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : file_(std::move(other.file_)),
      lock_(std::move(other.lock_)),
      targetHostPath_(std::move(other.targetHostPath_)),
      tempHostPath_(std::move(other.tempHostPath_)),
      committed_(other.committed_),
      syncedAhead_(other.syncedAhead_) {
  other.tempHostPath_.clear();
  other.committed_ = true;
}

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
  if (this == &other) return *this;
  if (!committed_ && !tempHostPath_.empty()) Discard();
  file_ = std::move(other.file_);
  lock_ = std::move(other.lock_);
  targetHostPath_ = std::move(other.targetHostPath_);
  tempHostPath_ = std::move(other.tempHostPath_);
  committed_ = other.committed_;
  syncedAhead_ = other.syncedAhead_;
  other.tempHostPath_.clear();
  other.committed_ = true;
  return *this;
}

ReplacementFile::~ReplacementFile() {
  if (!committed_ && !tempHostPath_.empty()) Discard();
}

void ReplacementFile::Discard() {
  (void)file_.Close();
  if (lock_.IsOpen()) (void)lock_.Close();
  (void)posix::Unlink(tempHostPath_);
  ForgetAtSignal(tempHostPath_);
}

Result<ReplacementFile> ReplacementFile::Begin(std::string_view dosPath, NewName newName) {
  Result<std::string> hostPath = newName == NewName::AsGiven ? ToHostPath(dosPath) : ToHostPathForCreation(dosPath);
  if (!hostPath.ok()) return NotedFailure(hostPath.status(), "", "replace", dosPath);
  std::string target = hostPath.value();
  NoteRefusedForGood(false);
  // A board file that is a symbolic link is replaced where the link points.
  struct stat link {};
  if (posix::LinkStatus(target, &link).ok() && S_ISLNK(link.st_mode)) {
    // Only a link whose owner also owns its target (or the program's own user's link).
    if (CheckSymbolicLink(target) == LinkVerdict::Refused) {
      NoteRefusedForGood(true);
      ReportRefusedLink(AT_FDCWD, target, target);
      return NotedFailure(dos::AccessDenied, target, "replace", dosPath);
    }
    std::string resolved;
    if (posix::ResolvePath(target, &resolved).ok()) target = resolved;
  }
  struct stat status {};
  posix::Outcome found = posix::PathStatus(target, &status);
  if (found.ok() && (!S_ISREG(status.st_mode) || !WritableForDos(status))) {
    NoteRefusedForGood(!S_ISREG(status.st_mode));
    return NotedFailure(dos::AccessDenied, target, "replace", dosPath);
  }
  if (!found.ok() && found.error != ENOENT) {
    return NotedFailure(DosErrorForPath(found.error, Operation::Open, target), target, "replace", dosPath);
  }
  // Held until the new file is renamed over the old one: no program of ours opens it meanwhile.
  File lock;
  if (found.ok()) {
    Result<int> locked = LockForReplacing(target, status);
    if (!locked.ok()) return NotedFailure(locked.status(), target, "replace", dosPath);
    if (locked.value() >= 0) lock = File(locked.value(), target);
  }

  const std::string directory = ParentOf(target);
  RemoveStaleTemporaries(directory, BaseNameOf(target));
  const std::string stem = directory + "/." + BaseNameOf(target) + "." + std::to_string(::getpid());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = stem + (attempt == 0 ? std::string() : "-" + std::to_string(attempt)) + ".new";
    // Named for removal first, so that no signal finds it created and not yet named.
    RemoveAtSignal(temp);
    posix::Outcome opened = posix::Open(temp, O_RDWR | O_CREAT | O_EXCL, 0666);
    if (!opened.ok()) ForgetAtSignal(temp);
    if (!opened.ok() && opened.error == EEXIST) continue;
    if (!opened.ok()) {
      return NotedFailure(DosErrorForPath(opened.error, Operation::Open, temp), temp, "create", dosPath);
    }
    ReplacementFile replacement;
    replacement.file_ = File(static_cast<int>(opened.value), temp);
    replacement.lock_ = std::move(lock);
    replacement.targetHostPath_ = target;
    replacement.tempHostPath_ = std::move(temp);
    return replacement;
  }
  return NotedFailure(dos::AccessDenied, stem + ".new", "create", dosPath);
}

// The new file takes over what the old one had: permission bits, owner and group (as far as we
// may give them; a sysop running as root must not leave the board's files owned by root) and the
// DOS attributes.
Status TakeOverOldFile(int fd, const std::string& oldPath, const std::string& newPath) {
  struct stat status {};
  if (!posix::PathStatus(oldPath, &status).ok()) {
    GiveFolderOwnership(fd, oldPath);   // a new file: its folder's owner, under root
    return {};
  }
  (void)posix::ChangeOwner(fd, status.st_uid, status.st_gid);
  posix::Outcome changed = posix::ChangeMode(fd, status.st_mode & 07777);
  if (!changed.ok()) return DosErrorFromErrno(changed.error, Operation::Other);
  char value[256];
  posix::Outcome stored = posix::GetAttribute(oldPath, DosAttributeName, value, sizeof value);
  if (stored.ok()) (void)posix::SetAttribute(newPath, DosAttributeName, value, static_cast<std::size_t>(stored.value));
  return {};
}

Status ReplacementFile::Commit() {
  if (committed_ || !file_.IsOpen()) return dos::FileNotOpen;
  committed_ = true;   // from here on, the temporary is renamed or removed here
  Status result = syncedAhead_ ? Status() : file_.Sync();
  if (result.ok()) result = TakeOverOldFile(file_.fd_, targetHostPath_, tempHostPath_);
  Status closed = file_.Close();
  if (result.ok()) result = closed;
  if (result.ok()) {
    posix::Outcome renamed = posix::Rename(tempHostPath_, targetHostPath_);
    if (!renamed.ok()) result = DosErrorForPath(renamed.error, Operation::Write, targetHostPath_);
  }
  if (!result.ok()) {
    Discard();
    return NotedFailure(result, targetHostPath_, "replace");
  }
  ForgetAtSignal(tempHostPath_);
  if (!syncedAhead_) SyncDirectory(ParentOf(targetHostPath_));
  return {};
}

Status ReplacementFile::SyncAhead() {
  if (committed_ || !file_.IsOpen()) return dos::FileNotOpen;
  Status synced = file_.Sync();
  if (synced.ok()) syncedAhead_ = true;
  return synced;
}

}  // namespace host
