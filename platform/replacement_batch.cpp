// Many small files written at once. A sync of one file costs a wait for the disk's journal, and
// thousands of them cost seconds; one syncfs(2) of the file system writes all of their data in
// one go. Every call is made on this thread, in a fixed order, so that a chosen failing call of a
// test run is always the same one.
#include "platform/replacement_batch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>

#include "platform/dos_errors.h"
#include "platform/exact_names.h"
#include "platform/failure_report.h"
#include "platform/posix_calls.h"

namespace host {
namespace {

std::string ParentOf(const std::string& hostPath) {
  std::string::size_type slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return hostPath.substr(0, slash);
}

// Syncs the file systems that hold these directories, one call for each; the directories whose
// file system could not be synced so (their files are then synced one by one) are returned.
std::set<std::string> SyncFileSystems(const std::set<std::string>& directories) {
  std::set<std::string> unsynced;
  std::map<dev_t, bool> done;   // device -> whether its sync succeeded
  for (const std::string& directory : directories) {
    posix::Outcome opened = posix::Open(directory, O_RDONLY | O_DIRECTORY);
    if (!opened.ok()) {
      unsynced.insert(directory);
      continue;
    }
    const int fd = static_cast<int>(opened.value);
    struct stat status {};
    bool synced = false;
    if (posix::FileStatus(fd, &status).ok()) {
      auto found = done.find(status.st_dev);
      if (found == done.end()) found = done.emplace(status.st_dev, posix::SyncFileSystem(fd).ok()).first;
      synced = found->second;
    }
    (void)posix::Close(fd);
    if (!synced) unsynced.insert(directory);
  }
  return unsynced;
}

Status SyncOneFile(const std::string& hostPath) {
  posix::Outcome opened = posix::Open(hostPath, O_RDONLY);
  if (!opened.ok()) return DosErrorForPath(opened.error, Operation::Write, hostPath);
  posix::Outcome synced = posix::Sync(static_cast<int>(opened.value));
  (void)posix::Close(static_cast<int>(opened.value));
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
  std::set<std::string> directories;
  for (const ReplacementFile& file : files) directories.insert(ParentOf(file.TargetHostPath()));
  const std::set<std::string> unsynced = SyncFileSystems(directories);
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (unsynced.count(ParentOf(files[k].TargetHostPath())) != 0) {
      results[k] = files[k].SyncAhead();
    } else if (files[k].committed_ || !files[k].file_.IsOpen()) {
      results[k] = dos::FileNotOpen;
    } else {
      files[k].syncedAhead_ = true;   // its data went with its file system's
    }
  }

  directories.clear();
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (!results[k].ok()) continue;   // the half-written file goes with the object
    results[k] = files[k].Commit();
    if (results[k].ok()) directories.insert(ParentOf(files[k].TargetHostPath()));
  }
  for (const std::string& directory : directories) SyncDirectory(directory);
  return results;
}

NewFileList::~NewFileList() {
  for (const Item& item : items_) (void)posix::Unlink(item.temp);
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
    posix::Outcome closed = posix::Close(fd);
    if (result.ok() && !closed.ok()) result = DosErrorFromErrno(closed.error, Operation::Write);
    if (!result.ok()) {
      (void)posix::Unlink(temp);
      return NotedFailure(result, hostPath, "write");
    }
    items_.push_back(Item{hostPath, oldHostPath, std::move(temp)});
    return {};
  }
  return Status(dos::AccessDenied);
}

// The order of the writes is what makes a crash harmless:
//   1. every new file's data is on the disk (syncfs, or a sync of each file) before any of them
//      has its final name, so a name a mail processor packs never holds part of its data;
//   2. the final names are made, each only where no file has it, and the directories synced, so
//      the new files are there for good before any old one goes;
//   3. only then are the old files removed, and the directories synced again.
// Cut short after 1, hidden temporaries are left and the old files are untouched; after 2, each
// new file is whole beside its old file, which a later run finds and reports, never sends again.
std::vector<NewFileList::Placed> NewFileList::Place() {
  std::vector<Placed> results(items_.size());
  std::set<std::string> directories;
  for (const Item& item : items_) directories.insert(ParentOf(item.target));
  const std::set<std::string> unsynced = SyncFileSystems(directories);
  for (std::size_t k = 0; k < items_.size(); ++k) {
    if (unsynced.count(ParentOf(items_[k].target)) != 0) results[k].placed = SyncOneFile(items_[k].temp);
  }

  directories.clear();
  for (std::size_t k = 0; k < items_.size(); ++k) {
    Item& item = items_[k];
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
