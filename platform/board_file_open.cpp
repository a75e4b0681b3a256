// Board files opened under the link rule, without waiting, regular files only.
#include "platform/board_file_open.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_path.h"
#include "platform/failure_report.h"
#include "platform/standard_error.h"

namespace host {
namespace {

// Holds the answer for the latest attempt only: OpenBoardFileAt clears it on entry, Refused sets
// it, and NoteRefusedForGood overwrites it. A caller has to ask LastOpenRefusedForGood before the
// next open.
bool refusedForGood = false;

// The outcome looks like an ordinary EACCES from the system; only the flag tells a refusal by rule
// from a permission error.
posix::Outcome Refused() {
  refusedForGood = true;
  return posix::Outcome{-1, EACCES};
}

}  // namespace

// Our own link passes even when it dangles; another user's needs an existing target of the same
// owner. Running as user 1000, a link owned by 65534 to a file of 1000 is refused, one to a file
// of 65534 is allowed.
bool OwnerRuleAllows(const struct stat& link, const struct stat* target) {
  if (link.st_uid == ::geteuid()) return true;
  return target != nullptr && target->st_uid == link.st_uid;
}

// A name whose status cannot be read, such as a missing one, also counts as NotALink.
LinkVerdict CheckSymbolicLinkAt(int dirfd, const std::string& name) {
  struct stat link {};
  if (!posix::LinkStatusAt(dirfd, name, &link).ok() || !S_ISLNK(link.st_mode)) return LinkVerdict::NotALink;
  struct stat target {};
  const bool found = posix::PathStatusAt(dirfd, name, &target).ok();
  return OwnerRuleAllows(link, found ? &target : nullptr) ? LinkVerdict::Followed : LinkVerdict::Refused;
}

LinkVerdict CheckSymbolicLink(const std::string& hostPath) { return CheckSymbolicLinkAt(AT_FDCWD, hostPath); }

BoardFileKind ClassifyBoardFile(const std::string& hostPath) {
  // Asked first because PathStatus looks through the link and would describe the target of a
  // refused one.
  if (CheckSymbolicLinkAt(AT_FDCWD, hostPath) == LinkVerdict::Refused) return BoardFileKind::RefusedLink;
  struct stat status {};
  if (!posix::PathStatus(hostPath, &status).ok()) return BoardFileKind::Missing;
  if (S_ISREG(status.st_mode)) return BoardFileKind::RegularFile;
  if (S_ISDIR(status.st_mode)) return BoardFileKind::Folder;
  return BoardFileKind::NotAFile;
}

void ReportRefusedLink(int dirfd, const std::string& name, const std::string& reportPath) {
  // Once for each link, however often it is tried in a row (a sharing retry tries again).
  static std::string lastReported;
  const std::string& path = reportPath.empty() ? name : reportPath;
  // Only the last path is remembered, so refusals of A, B, A give three lines, and A, A gives one.
  if (path == lastReported) return;
  lastReported = path;
  std::string target;
  if (!posix::ReadLinkAt(dirfd, name, &target).ok()) target.assign(1, '?');
  std::string shown = reportPath.empty() ? name : reportPath;
  if (!shown.empty() && shown.front() != '/') {
    if (Result<std::string> here = CurrentDirectory(); here.ok()) shown = here.value() + "/" + shown;
  }
  const std::string::size_type slash = shown.rfind('/');
  const std::string dosName = slash == std::string::npos ? shown : shown.substr(slash + 1);
  std::string doing = "symbolic link to ";
  doing.append(target);
  doing.append(" not followed (its owner does not own the target):");
  ReportOnStandardError(FailureLine(ProgramName(), dosName, doing, shown, dos::AccessDenied));
}

bool LastOpenRefusedForGood() { return refusedForGood; }
void NoteRefusedForGood(bool refused) { refusedForGood = refused; }

posix::Outcome OpenBoardFileAt(int dirfd, const std::string& name, int flags, mode_t mode, struct stat* status,
                               const std::string& reportPath) {
  refusedForGood = false;
  // O_NOFOLLOW turns a link in the last part of the name into ELOOP, which leads to the owner
  // check below; O_NONBLOCK keeps a FIFO from holding up the open.
  posix::Outcome opened = posix::OpenAt(dirfd, name, flags | O_NOFOLLOW | O_NONBLOCK, mode);
  if (!opened.ok() && opened.error == ELOOP) {
    struct stat link {};
    // ELOOP can also come from links in the folders before the name; the original error then
    // stands.
    if (!posix::LinkStatusAt(dirfd, name, &link).ok() || !S_ISLNK(link.st_mode)) return opened;
    struct stat target {};
    const bool found = posix::PathStatusAt(dirfd, name, &target).ok();
    if (!OwnerRuleAllows(link, found ? &target : nullptr)) {
      ReportRefusedLink(dirfd, name, reportPath);
      return Refused();
    }
    // A stranger's link is used only on a target that is there: nothing is created through it.
    int followed = flags | O_NONBLOCK;
    if (link.st_uid != ::geteuid()) followed &= ~(O_CREAT | O_EXCL);
    opened = posix::OpenAt(dirfd, name, followed, mode);
    if (!opened.ok()) return opened;
    // The link may have been changed between the look and the open: what was opened is checked.
    struct stat reached {};
    struct stat again {};
    const int fd = static_cast<int>(opened.value);
    // The link must still be the same inode on the same device, and the owner compared is that of
    // the opened descriptor, not of whatever the name leads to now.
    if (!posix::FileStatus(fd, &reached).ok() || !posix::LinkStatusAt(dirfd, name, &again).ok() ||
        again.st_ino != link.st_ino || again.st_dev != link.st_dev || !OwnerRuleAllows(again, &reached)) {
      (void)posix::Close(fd);
      ReportRefusedLink(dirfd, name, reportPath);
      return Refused();
    }
  }
  if (!opened.ok()) return opened;
  const int fd = static_cast<int>(opened.value);
  struct stat found {};
  posix::Outcome described = posix::FileStatus(fd, &found);
  if (!described.ok()) {
    (void)posix::Close(fd);
    return described;
  }
  // A FIFO, device or socket is no board file (a directory is left to the caller's own answer).
  if (!S_ISREG(found.st_mode) && !S_ISDIR(found.st_mode)) {
    (void)posix::Close(fd);
    return Refused();
  }
  // Filled from the open descriptor, and left untouched on every failure.
  if (status != nullptr) *status = found;
  return opened;
}

}  // namespace host
