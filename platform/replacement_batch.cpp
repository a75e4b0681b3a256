// Many small files written at once. A sync of one file waits for the disk and for a commit of the
// file system's journal, and thousands of them in turn cost seconds. Here the writing of each
// file's data is started as soon as it is written and waited for later, side by side with the
// rest; where the file system keeps one journal committed in order (ext4, xfs), that wait is all
// a file needs before it is renamed, since the directory's sync after the renames commits the
// record of its data too; elsewhere each file gets its own fdatasync. Every call is made on this
// thread, in a fixed order, so that a chosen failing call of a test run is always the same one.
#include "platform/replacement_batch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>

#include "platform/dos_errors.h"
#include "platform/dos_path.h"
#include "platform/exact_names.h"
#include "platform/failure_report.h"
#include "platform/posix_calls.h"

namespace host {
namespace {

constexpr std::size_t FilesOpenAtOnce = 64;

std::string ParentOf(const std::string& hostPath) {
  std::string::size_type slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return hostPath.substr(0, slash);
}

// The data of an open file on the disk before a rename that names it.
Status WaitForData(int fd, bool ordered) {
  posix::Outcome synced = ordered ? posix::WaitWriteBack(fd) : posix::DataSync(fd);
  if (!synced.ok()) return DosErrorFromErrno(synced.error, Operation::Write);
  return {};
}

// The temporary given its final name, never over a file of that exact name.
Status PlaceExactly(const std::string& temp, const std::string& target) {
  posix::Outcome renamed = posix::RenameNoReplace(temp, target);
  if (!renamed.ok() && (renamed.error == EINVAL || renamed.error == ENOSYS)) {
    // A file system without the exclusive rename: the look and the rename, as RenameExactly.
    return RenameExactly(temp, target);
  }
  if (!renamed.ok() && renamed.error == EEXIST) return dos::AccessDenied;
  if (!renamed.ok()) return DosErrorForPath(renamed.error, Operation::Write, target);
  return {};
}

}  // namespace

std::vector<Status> CommitTogether(std::vector<ReplacementFile>& files) {
  std::vector<Status> results(files.size());
  std::vector<bool> ordered(files.size(), false);
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (files[k].committed_ || !files[k].file_.IsOpen()) {
      results[k] = dos::FileNotOpen;
      continue;
    }
    (void)posix::StartWriteBack(files[k].file_.fd_);
    ordered[k] = posix::OneOrderedJournal(files[k].file_.fd_);
  }
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (!results[k].ok()) continue;
    results[k] = WaitForData(files[k].file_.fd_, ordered[k]);
    if (results[k].ok()) files[k].syncedAhead_ = true;
  }

  std::set<std::string> directories;
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (!results[k].ok()) continue;   // the half-written file goes with the object
    results[k] = files[k].Commit();
    if (results[k].ok()) directories.insert(ParentOf(files[k].TargetHostPath()));
  }
  for (const std::string& directory : directories) SyncDirectory(directory);
  return results;
}

void SyncDosDirectory(std::string_view dosDirectory) {
  Result<std::string> host = ToHostPath(dosDirectory);
  if (host.ok()) SyncDirectory(host.value());
}

NewFileList::~NewFileList() {
  for (Item& item : items_) {
    if (item.fd >= 0) (void)posix::Close(item.fd);
    if (!item.temp.empty()) (void)posix::Unlink(item.temp);
  }
}

void NewFileList::Finish(Item& item) {
  item.synced = WaitForData(item.fd, item.ordered);
  posix::Outcome closed = posix::Close(item.fd);
  item.fd = -1;
  if (item.synced.ok() && !closed.ok()) item.synced = DosErrorFromErrno(closed.error, Operation::Write);
}

Status NewFileList::Add(const std::string& hostPath, const std::string& oldHostPath, std::string_view bytes) {
  const std::string directory = ParentOf(hostPath);
  const std::string stem = directory + "/." + hostPath.substr(directory.size() + 1) + "." + std::to_string(::getpid());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = stem + (attempt == 0 ? std::string() : "-" + std::to_string(attempt)) + ".new";
    posix::Outcome opened = posix::Open(temp, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (!opened.ok() && opened.error == EEXIST) continue;
    if (!opened.ok()) {
      return NotedFailure(DosErrorForPath(opened.error, Operation::Open, temp), temp, "create");
    }
    const int fd = static_cast<int>(opened.value);
    Status result;
    for (std::size_t done = 0; result.ok() && done < bytes.size();) {
      posix::Outcome written = posix::Write(fd, bytes.data() + done, bytes.size() - done);
      if (!written.ok()) {
        result = DosErrorFromErrno(written.error, Operation::Write);
      } else if (written.value == 0) {
        result = dos::WriteFault;
      } else {
        done += static_cast<std::size_t>(written.value);
      }
    }
    if (result.ok()) result = TakeOverOldFile(fd, oldHostPath, temp);
    if (!result.ok()) {
      (void)posix::Close(fd);
      (void)posix::Unlink(temp);
      return NotedFailure(result, hostPath, "write");
    }
    (void)posix::StartWriteBack(fd);   // only a head start: the wait in Finish is what counts
    if (directory != lastDirectory_ || items_.empty()) {
      lastOrdered_ = posix::OneOrderedJournal(fd);
      lastDirectory_ = directory;
    }
    Item item{hostPath, oldHostPath, std::move(temp), fd, lastOrdered_, Status()};
    items_.push_back(std::move(item));
    open_.push_back(items_.size() - 1);
    if (open_.size() > FilesOpenAtOnce) {
      Finish(items_[open_.front()]);
      open_.erase(open_.begin());
    }
    return {};
  }
  return Status(dos::AccessDenied);
}

// The order of the writes is what makes a crash harmless:
//   1. every new file's data is on the disk, and recorded as its data, before the file has its
//      final name: a sync of each file, or, on a file system with one journal committed in order,
//      the wait for its data before its rename (the rename is then never kept without the
//      record), so a name a mail processor packs never holds part of its data;
//   2. the final names are made, each only where no file has it, and the directories synced, so
//      the new files are there for good before any old one goes;
//   3. only then are the old files removed, and the directories synced again.
// Cut short before 2, hidden temporaries are left and the old files are untouched; after 2, each
// new file is whole beside its old file, which a later run finds and reports, never sends again.
std::vector<NewFileList::Placed> NewFileList::Place() {
  for (std::size_t k : open_) Finish(items_[k]);
  open_.clear();

  std::vector<Placed> results(items_.size());
  std::set<std::string> directories;
  for (std::size_t k = 0; k < items_.size(); ++k) {
    Item& item = items_[k];
    results[k].placed = item.synced;
    if (results[k].placed.ok()) results[k].placed = PlaceExactly(item.temp, item.target);
    if (!results[k].placed.ok()) {
      (void)posix::Unlink(item.temp);
      results[k].placed = NotedFailure(results[k].placed, item.target, "place");
    } else {
      directories.insert(ParentOf(item.target));
    }
    item.temp.clear();
  }
  for (const std::string& directory : directories) SyncDirectory(directory);

  directories.clear();
  for (std::size_t k = 0; k < items_.size(); ++k) {
    if (!results[k].placed.ok()) continue;
    posix::Outcome removed = posix::Unlink(items_[k].old);
    if (!removed.ok()) {
      results[k].removed = NotedFailure(DosErrorForPath(removed.error, Operation::Other, items_[k].old),
                                        items_[k].old, "remove");
    } else {
      directories.insert(ParentOf(items_[k].old));
    }
  }
  for (const std::string& directory : directories) SyncDirectory(directory);
  items_.clear();
  return results;
}

}  // namespace host
