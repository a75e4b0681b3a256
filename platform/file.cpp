// DOS files on the host: opening with access and sharing (flock), creating only what is missing,
// exact reads and writes, records, deleting and renaming.
#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/board_file_open.h"
#include "platform/dos_errors.h"
#include "platform/dos_path.h"
#include "platform/failure_report.h"
#include "platform/file_at.h"
#include "platform/file_attributes.h"
#include "platform/new_file_owner.h"
#include "platform/file_holders_internal.h"
#include "platform/file_locks.h"
#include "platform/posix_calls.h"

namespace host {
namespace {

// Opens, reads, writes, deletes and renames host files with DOS semantics, returning DOS error
// numbers. Opening by DOS path maps the name, opens the host file, takes an flock according to the
// sharing mode and hands the descriptor to a File, whose lifetime is also that of the lock. Record
// files add a record size and turn record numbers into byte offsets on such a File. Failures of
// the calls that take DOS paths, and of most transfers, are noted as the last file failure, so
// that a later run-time failure can name the file. Deleting takes a lock of its own first, while
// renaming compares file identities instead.
int AccessFlags(Access access) {
  switch (access) {
    case Access::ReadOnly: return O_RDONLY;
    case Access::WriteOnly: return O_WRONLY;
    default: return O_RDWR;
  }
}

// deny-none, deny-write and compatibility share; deny-read, deny-read-write and deny-all exclude.
int LockOperation(Sharing sharing) {
  // LOCK_NB makes a conflict fail at once instead of waiting for the other holder. Two opens with
  // shared locks coexist; an exclusive one is refused while another open of the file holds a lock
  // of either kind.
  switch (sharing) {
    case Sharing::DenyAll:
    case Sharing::DenyRead: return LOCK_EX | LOCK_NB;
    default: return LOCK_SH | LOCK_NB;
  }
}

// WhenMissing is strict: it fails if the file is already there. Always accepts an existing file
// and empties it; Never leaves a missing file an error.
enum class Creation { Never, WhenMissing, Always };

// A failed call is noted for the report of a run-time failure (failure_report.h).
Status Noted(Status status, const std::string& hostPath, const char* doing, std::string_view dosPath = {}) {
  // The status comes back unchanged and a success notes nothing, so callers can wrap a return
  // value without checking it first.
  return NotedFailure(status, hostPath, doing, dosPath);
}

// Opens name inside dirfd (AT_FDCWD with a whole host path); with Creation::Always an existing
// file is emptied, but only once its lock is held, so a file that another program holds is never
// touched. hostPath names the file in reports and for the owner of a new file. created reports a
// new file.
Result<int> OpenHostFileAt(int dirfd, const std::string& name, const std::string& hostPath, OpenMode mode,
                           Creation creation, bool* created) {
  int flags = AccessFlags(mode.access);
  // O_EXCL makes the test and the creation one step, so a file made by another program in between
  // is never mistaken for a new one.
  if (creation == Creation::WhenMissing) flags |= O_CREAT | O_EXCL;
  if (creation == Creation::Always) flags |= O_CREAT;
  struct stat before {};
  // Has to be found out before the open, since afterwards a file just created looks like an empty
  // old one. WhenMissing needs no look: O_EXCL lets it succeed only with a new file.
  const bool existed =
      creation == Creation::Never || (creation == Creation::Always && posix::PathStatusAt(dirfd, name, &before).ok());
  struct stat status {};
  posix::Outcome opened = OpenBoardFileAt(dirfd, name, flags, 0666, &status, hostPath);
  if (!opened.ok()) return Status(DosErrorForPath(opened.error, Operation::Open, hostPath));
  int fd = static_cast<int>(opened.value);
  // Every refusal after the open goes through here, so no descriptor leaks; closing it also gives
  // up a lock already taken.
  auto refuse = [fd](DosError error) {
    (void)posix::Close(fd);
    return Result<int>(Status(error));
  };

  if (S_ISDIR(status.st_mode)) {
    NoteRefusedForGood(true);   // a folder where a file is expected: no retry mends it
    return refuse(dos::AccessDenied);
  }
  // A read-only file (owner write bit clear) is not opened for writing, even by root.
  if (mode.access != Access::ReadOnly && !WritableForDos(status)) return refuse(dos::AccessDenied);

  // An flock belongs to the open file, not to this call: it stays in force after the return and
  // ends when the descriptor is closed.
  posix::Outcome locked = posix::Lock(fd, LockOperation(mode.sharing));
  if (!locked.ok()) return refuse(DosErrorFromErrno(locked.error, Operation::Lock));
  // A program beside the board that writes the file without locks shares it as badly as a lock.
  const bool writes = mode.access != Access::ReadOnly || creation == Creation::Always;
  // Opens for reading only skip this test, and so does WhenMissing, whose file has only just come
  // into being.
  if (writes && creation != Creation::WhenMissing && HeldForWritingElsewhere(status)) return refuse(dos::AccessDenied);
  if (creation == Creation::Always && status.st_size > 0) {
    posix::Outcome emptied = posix::Truncate(fd, 0);
    if (!emptied.ok()) return refuse(DosErrorFromErrno(emptied.error, Operation::Write));
  }
  if (!existed) GiveFolderOwnership(fd, hostPath);
  // Reached only when all checks have passed, so a failed open never reports a new file.
  if (created != nullptr) *created = creation == Creation::WhenMissing;
  return fd;
}

Result<int> OpenHostFile(const std::string& hostPath, OpenMode mode, Creation creation, bool* created) {
  return OpenHostFileAt(AT_FDCWD, hostPath, hostPath, mode, creation, created);
}

}  // namespace

// The source is left with -1, or its destructor would close the descriptor, and drop the lock,
// under the new owner.
File::File(File&& other) noexcept : fd_(other.fd_), hostPath_(std::move(other.hostPath_)) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  // Without this test a self-assignment would close the very descriptor it is about to keep.
  if (this == &other) return *this;
  if (fd_ >= 0) (void)posix::Close(fd_);
  fd_ = other.fd_;
  hostPath_ = std::move(other.hostPath_);
  other.fd_ = -1;
  return *this;
}

// A failure to close is lost here; a caller that must know of it calls Close first.
File::~File() {
  if (fd_ >= 0) (void)posix::Close(fd_);
}

// Hands out a bare descriptor: the caller must close it, and a failure is not noted for the
// run-time report.
Result<int> OpenExistingAt(int dirfd, const std::string& name, const std::string& hostPath, OpenMode mode) {
  return OpenHostFileAt(dirfd, name, hostPath, mode, Creation::Never, nullptr);
}

// False also when the file is closed or its status cannot be read, so false does not prove that
// nobody writes.
bool File::HeldForWritingByAnother() const {
  struct stat status {};
  return fd_ >= 0 && posix::FileStatus(fd_, &status).ok() && HeldForWritingElsewhere(status);
}

Result<File> File::Open(std::string_view dosPath, OpenMode mode) {
  Result<std::string> hostPath = ToHostPath(dosPath);
  if (!hostPath.ok()) return Noted(hostPath.status(), "", "open", dosPath);
  Result<int> fd = OpenHostFile(hostPath.value(), mode, Creation::Never, nullptr);
  if (!fd.ok()) return Noted(fd.status(), hostPath.value(), "open", dosPath);
  return File(fd.value(), std::move(hostPath).value());
}

Result<File> File::Create(std::string_view dosPath, OpenMode mode) {
  Result<std::string> hostPath = ToHostPathForCreation(dosPath);
  if (!hostPath.ok()) return Noted(hostPath.status(), "", "create", dosPath);
  // The caller's access is overridden; only the sharing part of mode counts.
  mode.access = Access::ReadWrite;
  Result<int> fd = OpenHostFile(hostPath.value(), mode, Creation::Always, nullptr);
  if (!fd.ok()) return Noted(fd.status(), hostPath.value(), "create", dosPath);
  return File(fd.value(), std::move(hostPath).value());
}

Result<File> File::OpenOrCreate(std::string_view dosPath, OpenMode mode, bool* created) {
  // Cleared up front, so every failing exit leaves it false.
  if (created != nullptr) *created = false;
  Result<std::string> hostPath = ToHostPathForCreation(dosPath);
  if (!hostPath.ok()) return Noted(hostPath.status(), "", "open", dosPath);
  // Two tries: a file that another program creates between our open and our create is opened.
  for (int attempt = 0; attempt < 2; ++attempt) {
    Result<int> fd = OpenHostFile(hostPath.value(), mode, Creation::Never, nullptr);
    // Only a missing file leads to creation. Any other error, such as a missing folder or a
    // refused lock, is returned as it is.
    if (!fd.ok() && fd.error() == dos::FileNotFound) {
      fd = OpenHostFile(hostPath.value(), mode, Creation::WhenMissing, created);
      // AccessDenied can also mean that the folder does not allow new files. The status call tells
      // the two apart: if the name now exists, the second round opens it; if not, the refusal is
      // real.
      if (!fd.ok() && fd.error() == dos::AccessDenied && attempt == 0) {
        struct stat status {};
        if (posix::PathStatus(hostPath.value(), &status).ok()) continue;   // it appeared meanwhile
      }
    }
    if (!fd.ok()) return Noted(fd.status(), hostPath.value(), "open", dosPath);
    return File(fd.value(), std::move(hostPath).value());
  }
  return Noted(dos::AccessDenied, hostPath.value(), "open", dosPath);
}

// All or nothing for the caller: with 100 bytes left, a request for 128 gives ShortRead, though
// the 100 bytes are in the buffer and the position has moved past them.
Status File::Read(void* buffer, std::size_t count) {
  Result<std::size_t> got = ReadSome(buffer, count);
  if (!got.ok()) return got.status();
  return got.value() == count ? Status() : Noted(dos::ShortRead, hostPath_, "read");
}

// Reaching the end of the file is no error here: the count is simply smaller, and 0 at the very
// end. The loop is needed because one read may deliver less than was asked for.
Result<std::size_t> File::ReadSome(void* buffer, std::size_t count) {
  if (fd_ < 0) return Status(dos::FileNotOpen);
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    posix::Outcome got = posix::Read(fd_, bytes + done, count - done);
    // An open handle that refuses to read was opened for writing only.
    if (!got.ok()) {
      return Noted(got.error == EBADF ? dos::AccessDenied : DosErrorFromErrno(got.error, Operation::Read), hostPath_,
                   "read");
    }
    if (got.value == 0) break;
    done += static_cast<std::size_t>(got.value);
  }
  return done;
}

// Bytes written before a failure stay in the file and the position stays after them; AppendRecords
// depends on this when it cleans up.
Status File::Write(const void* buffer, std::size_t count) {
  if (fd_ < 0) return dos::FileNotOpen;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    posix::Outcome put = posix::Write(fd_, bytes + done, count - done);
    // An open handle that refuses to write was opened for reading only.
    if (!put.ok()) {
      return Noted(put.error == EBADF ? dos::AccessDenied : DosErrorFromErrno(put.error, Operation::Write), hostPath_,
                   "write");
    }
    // A write that moves nothing would repeat forever, so it counts as a fault.
    if (put.value == 0) return Noted(dos::WriteFault, hostPath_, "write");
    done += static_cast<std::size_t>(put.value);
  }
  return {};
}

// A position beyond the end is accepted and does not lengthen the file; only a later write there
// does.
Status File::Seek(std::int64_t position) {
  if (fd_ < 0) return dos::FileNotOpen;
  if (position < 0) return dos::AccessDenied;
  posix::Outcome moved = posix::Seek(fd_, position, SEEK_SET);
  if (!moved.ok()) return Noted(DosErrorFromErrno(moved.error, Operation::Other), hostPath_, "seek in");
  return {};
}

// A move by 0 from the current place reports the offset without changing it.
Result<std::int64_t> File::Position() const {
  if (fd_ < 0) return Status(dos::FileNotOpen);
  posix::Outcome at = posix::Seek(fd_, 0, SEEK_CUR);
  if (!at.ok()) return Status(DosErrorFromErrno(at.error, Operation::Other));
  return at.value;
}

Result<std::int64_t> File::Size() const {
  if (fd_ < 0) return Status(dos::FileNotOpen);
  struct stat status {};
  posix::Outcome described = posix::FileStatus(fd_, &status);
  if (!described.ok()) return Status(DosErrorFromErrno(described.error, Operation::Other));
  return static_cast<std::int64_t>(status.st_size);
}

// Device and inode together name the file itself, so two paths to one file compare equal. An inode
// number can be reused once its file is gone, so compare while the files are open.
Result<FileIdentity> File::Identity() const {
  if (fd_ < 0) return Status(dos::FileNotOpen);
  struct stat status {};
  posix::Outcome described = posix::FileStatus(fd_, &status);
  if (!described.ok()) return Status(DosErrorFromErrno(described.error, Operation::Other));
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// Cuts at the current position, as DOS does: to keep 1200 bytes, seek to 1200 first. A closed file
// is caught by Position.
Status File::Truncate() {
  Result<std::int64_t> at = Position();
  if (!at.ok()) return at.status();
  posix::Outcome cut = posix::Truncate(fd_, at.value());
  if (!cut.ok()) return Noted(DosErrorFromErrno(cut.error, Operation::Write), hostPath_, "truncate");
  return {};
}

Status File::Sync() {
  if (fd_ < 0) return dos::FileNotOpen;
  posix::Outcome synced = posix::Sync(fd_);
  // Reported as a write, since a failed sync means that data written earlier may not have reached
  // the disk.
  if (!synced.ok()) return Noted(DosErrorFromErrno(synced.error, Operation::Write), hostPath_, "write");
  return {};
}

Status File::DataSync() {
  if (fd_ < 0) return dos::FileNotOpen;
  posix::Outcome synced = posix::DataSync(fd_);
  if (!synced.ok()) return Noted(DosErrorFromErrno(synced.error, Operation::Write), hostPath_, "write");
  return {};
}

// The outcome is dropped, so this promises nothing; WaitForData or Sync gives the status.
void File::StartWriteBack() {
  if (fd_ >= 0) (void)posix::StartWriteBack(fd_);
}

Status File::WaitForData() {
  if (fd_ < 0) return dos::FileNotOpen;
  // Waiting for the write-back is enough only where OneOrderedJournal holds; elsewhere the data is
  // synced outright.
  posix::Outcome synced = posix::OneOrderedJournal(fd_) ? posix::WaitWriteBack(fd_) : posix::DataSync(fd_);
  if (!synced.ok()) return Noted(DosErrorFromErrno(synced.error, Operation::Write), hostPath_, "write");
  return {};
}

Status File::Close() {
  if (fd_ < 0) return dos::FileNotOpen;
  int fd = fd_;
  // Forgotten before the close, so that neither a second Close nor the destructor closes the
  // number again, when it may already belong to another file.
  fd_ = -1;
  posix::Outcome closed = posix::Close(fd);
  // On Linux the descriptor is released even when close is interrupted, so EINTR counts as closed
  // and must not be retried.
  if (!closed.ok() && closed.error != EINTR) {
    return Noted(DosErrorFromErrno(closed.error, Operation::Write), hostPath_, "close");
  }
  return {};
}

// ---- Record files

Result<RecordFile> RecordFile::Open(std::string_view dosPath, OpenMode mode, std::size_t recordSize) {
  Result<File> file = File::Open(dosPath, mode);
  if (!file.ok()) return file.status();
  return RecordFile(std::move(file).value(), recordSize);
}

Result<RecordFile> RecordFile::Create(std::string_view dosPath, std::size_t recordSize, OpenMode mode) {
  Result<File> file = File::Create(dosPath, mode);
  if (!file.ok()) return file.status();
  return RecordFile(std::move(file).value(), recordSize);
}

// Whole records only: 1050 bytes with records of 100 give 10. With a record size of 0 the result
// is the size in bytes.
Result<std::int64_t> RecordFile::RecordCount() const {
  Result<std::int64_t> size = file_.Size();
  if (!size.ok() || recordSize_ == 0) return size;
  return size.value() / static_cast<std::int64_t>(recordSize_);
}

// Records count from 0: record 3 of 128 bytes starts at byte 384.
Status RecordFile::Seek(std::int64_t record) {
  if (record < 0) return dos::AccessDenied;
  return file_.Seek(record * static_cast<std::int64_t>(recordSize_));
}

// Rounds down to the record the position lies in: byte 250 with records of 100 gives 2.
Result<std::int64_t> RecordFile::RecordPosition() const {
  Result<std::int64_t> at = file_.Position();
  if (!at.ok() || recordSize_ == 0) return at;
  return at.value() / static_cast<std::int64_t>(recordSize_);
}

Status RecordFile::ReadRecord(void* buffer) { return file_.Read(buffer, recordSize_); }
Status RecordFile::WriteRecord(const void* buffer) { return file_.Write(buffer, recordSize_); }

// Leaves the position after the last record read, so ReadRecord can carry on from there.
Status RecordFile::ReadRecords(std::int64_t first, void* buffer, std::size_t count) {
  if (Status s = Seek(first); !s.ok()) return s;
  return file_.Read(buffer, count * recordSize_);
}

Status RecordFile::WriteRecords(std::int64_t first, const void* buffer, std::size_t count) {
  if (Status s = Seek(first); !s.ok()) return s;
  return file_.Write(buffer, count * recordSize_);
}

// Writes at the current position and does not look for the end itself; the caller must already
// stand there.
Status RecordFile::AppendRecords(const void* buffer, std::size_t count) {
  Result<std::int64_t> start = file_.Position();
  Result<std::int64_t> sizeBefore = file_.Size();
  Status written = file_.Write(buffer, count * recordSize_);
  if (written.ok() || !start.ok() || !sizeBefore.ok() || recordSize_ == 0) return written;
  // A full disk part way: the torn record at the end goes, never a whole one.
  Result<std::int64_t> size = file_.Size();
  // An unchanged size means the failed write added nothing, so there is no torn tail to cut.
  if (!size.ok() || size.value() == sizeBefore.value()) return written;
  const auto recordBytes = static_cast<std::int64_t>(recordSize_);
  // With records of 100, a start at 1000 and a size of 1250 after the failure, 1200 bytes are
  // kept: two new records stay and 50 bytes go. The start is the lower limit, so bytes that were
  // there before an unaligned start are not cut.
  const std::int64_t whole = std::max(start.value(), size.value() / recordBytes * recordBytes);
  if (whole < size.value() && file_.Seek(whole).ok()) (void)file_.Truncate();
  return written;
}

// ---- Deleting and renaming

Result<int> LockForReplacingAt(int dirfd, const std::string& name, const struct stat& status) {
  posix::Outcome opened = OpenBoardFileAt(dirfd, name, O_RDONLY, 0, nullptr, name);
  // A file that may not be read cannot be opened for locking, yet removing a name depends on the
  // folder's permissions. So only a writer elsewhere stops it.
  if (!opened.ok() && opened.error == EACCES) return HeldForWritingElsewhere(status) ? Result<int>(Status(dos::AccessDenied)) : -1;
  if (!opened.ok()) return Status(DosErrorFromErrno(opened.error, Operation::Open));
  const int fd = static_cast<int>(opened.value);
  posix::Outcome locked = posix::Lock(fd, LOCK_EX | LOCK_NB);
  if (!locked.ok()) {
    (void)posix::Close(fd);
    // An flock also conflicts between two opens within one process. If this program is the only
    // holder, the work goes on without a lock of its own.
    if (locked.error != EWOULDBLOCK || !LockedOnlyByThisProcess(status)) return Status(DosErrorFromErrno(locked.error, Operation::Lock));
  }
  if (HeldForWritingElsewhere(status)) {
    if (locked.ok()) (void)posix::Close(fd);
    return Status(dos::AccessDenied);
  }
  return locked.ok() ? fd : -1;
}

Result<int> LockForReplacing(const std::string& hostPath, const struct stat& status) {
  return LockForReplacingAt(AT_FDCWD, hostPath, status);
}

// The file is unlinked while its lock is held, so that no program of ours has it open meanwhile.
// A link is removed itself (its target stays), and only when the link rule allows it.
Status DeleteFileAt(int dirfd, const std::string& name, const std::string& hostPath) {
  struct stat entry {};
  // Clears what an earlier call may have left, so the mark speaks for this deletion only.
  NoteRefusedForGood(false);
  posix::Outcome found = posix::LinkStatusAt(dirfd, name, &entry);
  if (!found.ok()) return Status(DosErrorForPath(found.error, Operation::Other, hostPath));
  if (S_ISLNK(entry.st_mode)) {
    if (CheckSymbolicLinkAt(dirfd, name) == LinkVerdict::Refused) {
      NoteRefusedForGood(true);
      ReportRefusedLink(dirfd, name, hostPath);
      return dos::AccessDenied;
    }
    struct stat target {};
    // A link whose target is missing passes and can be deleted; one that leads to a folder or a
    // read-only file is refused like the target itself.
    if (posix::PathStatusAt(dirfd, name, &target).ok() && (!S_ISREG(target.st_mode) || !WritableForDos(target))) {
      return dos::AccessDenied;
    }
  } else {
    if (!S_ISREG(entry.st_mode) || !WritableForDos(entry)) {
      // A folder or device will never become deletable here, but a read-only file may be made
      // writable, so only the former is marked as final.
      NoteRefusedForGood(!S_ISREG(entry.st_mode));
      return dos::AccessDenied;
    }
    Result<int> lock = LockForReplacingAt(dirfd, name, entry);
    if (!lock.ok()) return lock.status();
    posix::Outcome removed = posix::UnlinkAt(dirfd, name);
    // A value of -1 means there is no lock to release. The outcome of the unlink is already
    // stored, so closing cannot disturb its error.
    if (lock.value() >= 0) (void)posix::Close(lock.value());
    if (!removed.ok()) return Status(DosErrorForPath(removed.error, Operation::Other, hostPath));
    return {};
  }
  posix::Outcome removed = posix::UnlinkAt(dirfd, name);
  if (!removed.ok()) return Status(DosErrorForPath(removed.error, Operation::Other, hostPath));
  return {};
}

Status DeleteFile(std::string_view dosPath) {
  Result<std::string> hostPath = ToHostPath(dosPath);
  if (!hostPath.ok()) return Noted(hostPath.status(), "", "delete", dosPath);
  return Noted(DeleteFileAt(AT_FDCWD, hostPath.value(), hostPath.value()), hostPath.value(), "delete", dosPath);
}

Status RenameFile(std::string_view fromDosPath, std::string_view toDosPath) {
  Result<std::string> from = ToHostPath(fromDosPath);
  if (!from.ok()) return Noted(from.status(), "", "rename", fromDosPath);
  Result<std::string> to = ToHostPath(toDosPath);
  if (!to.ok()) return Noted(to.status(), "", "rename to", toDosPath);
  struct stat source {};
  posix::Outcome found = posix::PathStatus(from.value(), &source);
  if (!found.ok()) {
    return Noted(DosErrorForPath(found.error, Operation::Other, from.value()), from.value(), "rename", fromDosPath);
  }
  // As on DOS, an existing target is not replaced; a change of case of the same file is allowed.
  struct stat target {};
  // The same device and inode mean that both names lead to one file, so nothing would be lost by
  // the rename.
  if (posix::PathStatus(to.value(), &target).ok() &&
      !(target.st_dev == source.st_dev && target.st_ino == source.st_ino)) {
    return Noted(dos::AccessDenied, to.value(), "rename to", toDosPath);
  }
  // A rename works only within one file system; across two it fails and nothing is copied.
  posix::Outcome renamed = posix::Rename(from.value(), to.value());
  if (!renamed.ok()) {
    return Noted(DosErrorForPath(renamed.error, Operation::Other, to.value()), to.value(), "rename to", toDosPath);
  }
  return {};
}

}  // namespace host
