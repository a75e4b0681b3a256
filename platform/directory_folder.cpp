// A folder opened once; the names found in it used through its handle only.
#include "platform/folder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <map>
#include <utility>

#include "platform/board_file_open.h"
#include "platform/directory_order.h"
#include "platform/dos_errors.h"
#include "platform/dos_path.h"
#include "platform/failure_report.h"
#include "platform/file_at.h"
#include "platform/file_attributes.h"
#include "platform/posix_calls.h"

namespace host {
namespace {

// A name read from a directory holds no "/"; anything else is no entry of this folder.
bool PlainName(std::string_view name) {
  // A NUL would end the name early in a host call, so that "A\0B" would reach the file "A".
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

// The source is left with -1, the mark of a folder without a handle, so that one descriptor is not
// closed by two objects.
Folder::Folder(Folder&& other) noexcept : fd_(other.fd_), hostPath_(std::move(other.hostPath_)) { other.fd_ = -1; }

// Closes the handle held so far before taking over the other one. Assignment to itself has to
// return first, or the folder would close its own handle and end up with -1.
Folder& Folder::operator=(Folder&& other) noexcept {
  if (this == &other) return *this;
  if (fd_ >= 0) (void)posix::Close(fd_);
  fd_ = other.fd_;
  hostPath_ = std::move(other.hostPath_);
  other.fd_ = -1;
  return *this;
}

Folder::~Folder() {
  if (fd_ >= 0) (void)posix::Close(fd_);
}

// Resolves the DOS path once and keeps both the directory handle, through which names are used
// later, and the host path, from which HostPathOf builds full names.
Result<Folder> Folder::Open(std::string_view dosPath) {
  std::string_view path = dosPath;
  // "C:\MAIL\" becomes "C:\MAIL", but a lone "\" and "C:\" keep their separator, because there it
  // stands for the root.
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/') && !(path.size() == 3 && path[1] == ':')) {
    path.remove_suffix(1);
  }
  // A bare "C:" is opened as "C:\". The loop above leaves that form alone, so the call repeats
  // only once.
  if (path.size() == 2 && path[1] == ':') return Open(std::string(path) + "\\");
  Result<std::string> hostPath = ToHostPath(path.empty() ? std::string_view(".") : path);
  if (!hostPath.ok()) return NotedFailure(hostPath.status(), "", "open folder", path);
  int fd = -1;
  posix::Outcome opened = posix::OpenDirectoryHandle(hostPath.value(), &fd);
  if (!opened.ok()) {
    DosError error = DosErrorFromErrno(opened.error, Operation::Directory);
    if (error == dos::FileNotFound) error = dos::PathNotFound;
    return NotedFailure(error, hostPath.value(), "open folder", path);
  }
  Folder folder;
  folder.fd_ = fd;
  folder.hostPath_ = std::move(hostPath).value();
  // HostPathOf puts in its own slash, so a trailing one is dropped here; the root "/" stays as it
  // is.
  if (folder.hostPath_.size() > 1 && folder.hostPath_.back() == '/') folder.hostPath_.pop_back();
  // Named in full: reports name its files so whatever the current directory is then.
  if (folder.hostPath_.front() != '/') {
    // With the current directory "/srv", "mail" becomes "/srv/mail" and "." becomes "/srv". If the
    // current directory can't be read, the path stays relative and the open still succeeds.
    if (Result<std::string> here = CurrentDirectory(); here.ok()) {
      folder.hostPath_ = folder.hostPath_ == "." ? here.value() : here.value() + "/" + folder.hostPath_;
    }
  }
  return folder;
}

// The root already ends in a slash: "/" and "A.MSG" give "/A.MSG", not "//A.MSG".
std::string Folder::HostPathOf(std::string_view name) const {
  return hostPath_ + (hostPath_ == "/" ? "" : "/") + std::string(name);
}

// Applies the same filters and order as FindFiles, but reads the names and their status through
// the open handle instead of resolving the path again.
Result<std::vector<DirectoryEntry>> Folder::Find(std::string_view pattern, std::uint8_t attributeMask) const {
  if (fd_ < 0) return Status(dos::FileNotOpen);
  if (pattern.empty()) pattern = "*.*";
  posix::DirectoryStream stream;
  posix::Outcome opened = posix::ReadDirectoryOf(fd_, &stream);
  if (!opened.ok()) return NotedFailure(DosErrorFromErrno(opened.error, Operation::Directory), hostPath_, "search");
  std::vector<DirectoryEntry> entries;
  std::string name;
  for (;;) {
    posix::Outcome next = posix::ReadDirectory(&stream, &name);
    // A read that fails part way gives up the entries gathered so far: the caller gets the error,
    // not a shortened list.
    if (!next.ok()) {
      (void)posix::CloseDirectory(&stream);
      return NotedFailure(DosErrorFromErrno(next.error, Operation::Directory), hostPath_, "search");
    }
    if (next.value == 0) break;
    if (!PlainName(name) || !MatchesDosPattern(pattern, name)) continue;
    struct stat status {};
    if (!posix::PathStatusAt(fd_, name, &status).ok()) continue;   // gone meanwhile, or a dangling link
    std::uint8_t attributes = HostAttributes(HostPathOf(name), status);
    if (!FoundByMask(attributes, attributeMask)) continue;
    entries.push_back(DirectoryEntry{name, attributes, static_cast<std::int64_t>(status.st_size)});
  }
  (void)posix::CloseDirectory(&stream);
  return SortedEntries(std::move(entries));
}

// The name is checked before it goes to the handle-relative call, since a "/" or ".." in it could
// lead out of this folder. Delete and SetAttributes keep the same rule.
Result<File> Folder::OpenFile(std::string_view name, OpenMode mode) const {
  const std::string hostPath = HostPathOf(name);
  if (fd_ < 0) return Status(dos::FileNotOpen);
  if (!PlainName(name)) return NotedFailure(dos::FileNotFound, hostPath, "open");
  Result<int> fd = OpenExistingAt(fd_, std::string(name), hostPath, mode);
  if (!fd.ok()) return NotedFailure(fd.status(), hostPath, "open");
  return File(fd.value(), hostPath);
}

Status Folder::Delete(std::string_view name) const {
  const std::string hostPath = HostPathOf(name);
  if (fd_ < 0) return dos::FileNotOpen;
  if (!PlainName(name)) return NotedFailure(dos::FileNotFound, hostPath, "delete");
  return NotedFailure(DeleteFileAt(fd_, std::string(name), hostPath), hostPath, "delete");
}

Status Folder::SetAttributes(std::string_view name, std::uint8_t attributes) const {
  const std::string hostPath = HostPathOf(name);
  if (fd_ < 0) return dos::FileNotOpen;
  if (!PlainName(name)) return NotedFailure(dos::FileNotFound, hostPath, "change the attributes of");
  return NotedFailure(SetAttributesAt(fd_, std::string(name), hostPath, attributes), hostPath,
                      "change the attributes of");
}

// Lists what DeleteCandidate works on. No attribute mask is applied, so directories and read-only
// files are listed too, with plain false. Each entry is kept twice: as a DirectoryEntry for
// SortedEntries and as a Candidate in a map by name, and the two are joined again after the sort.
Result<std::vector<Folder::Candidate>> Folder::FindForDeletion(std::string_view pattern) const {
  if (fd_ < 0) return Status(dos::FileNotOpen);
  if (pattern.empty()) pattern = "*.*";
  posix::DirectoryStream stream;
  posix::Outcome opened = posix::ReadDirectoryOf(fd_, &stream);
  if (!opened.ok()) return NotedFailure(DosErrorFromErrno(opened.error, Operation::Directory), hostPath_, "search");
  std::vector<DirectoryEntry> entries;
  std::map<std::string, Candidate> found;
  std::string name;
  for (;;) {
    posix::Outcome next = posix::ReadDirectory(&stream, &name);
    if (!next.ok()) {
      (void)posix::CloseDirectory(&stream);
      return NotedFailure(DosErrorFromErrno(next.error, Operation::Directory), hostPath_, "search");
    }
    if (next.value == 0) break;
    if (!PlainName(name) || !MatchesDosPattern(pattern, name)) continue;
    struct stat status {};
    if (!posix::LinkStatusAt(fd_, name, &status).ok()) continue;   // gone meanwhile
    // Built before the link is followed, because that call overwrites status. For a link, plain is
    // therefore false, and device and inode are those of the link itself, not of its target.
    Candidate candidate{name, S_ISREG(status.st_mode) && WritableForDos(status),
                        static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
    // A link is found as Find finds it: by what it leads to, and not at all when that is missing.
    if (S_ISLNK(status.st_mode) && !posix::PathStatusAt(fd_, name, &status).ok()) continue;
    // Only the name matters to the sort; the attributes and size set here don't reach the caller.
    const std::uint8_t attributes = S_ISDIR(status.st_mode) ? attribute::Directory : 0;
    entries.push_back(DirectoryEntry{name, attributes, static_cast<std::int64_t>(status.st_size)});
    // The key is the exact spelling, so "a.msg" and "A.MSG" stay two candidates.
    found.emplace(name, std::move(candidate));
  }
  (void)posix::CloseDirectory(&stream);
  std::vector<Candidate> candidates;
  candidates.reserve(entries.size());
  for (DirectoryEntry& entry : SortedEntries(std::move(entries))) {
    auto at = found.find(entry.name);
    if (at != found.end()) candidates.push_back(std::move(at->second));
  }
  return candidates;
}

// Takes a short way for a plain file that is not in use and is unchanged since the listing: it is
// unlinked directly. Everything else goes through SetAttributes and Delete, which check the name
// again.
Status Folder::DeleteCandidate(const Candidate& candidate, const FilesInUse& inUse) const {
  if (fd_ < 0) return dos::FileNotOpen;
  if (candidate.plain && PlainName(candidate.name) && !inUse.InUse(candidate.device, candidate.inode)) {
    struct stat now {};
    // Still the file that was listed (not replaced meanwhile by another, or by a link).
    if (posix::LinkStatusAt(fd_, candidate.name, &now).ok() && S_ISREG(now.st_mode) && WritableForDos(now) &&
        static_cast<std::uint64_t>(now.st_dev) == candidate.device &&
        static_cast<std::uint64_t>(now.st_ino) == candidate.inode) {
      NoteRefusedForGood(false);
      posix::Outcome removed = posix::UnlinkAt(fd_, candidate.name);
      if (removed.ok()) return {};
      const std::string hostPath = HostPathOf(candidate.name);
      // When the file is gone the error is FileNotFound, or PathNotFound if its directory is
      // missing as well. A failed unlink ends here and does not go on to the longer way below.
      return NotedFailure(DosErrorForPath(removed.error, Operation::Other, hostPath), hostPath, "delete");
    }
  }
  // The attributes are cleared first, and if that fails its status is returned and no delete is
  // tried.
  Status cleared = SetAttributes(candidate.name, 0);
  return cleared.ok() ? Delete(candidate.name) : cleared;
}

}  // namespace host
