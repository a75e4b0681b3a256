// DOS files on the host: open with access and sharing, create only when missing, records and bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.h"

namespace host {

enum class Access : std::uint8_t { ReadOnly = 0, WriteOnly = 1, ReadWrite = 2 };

// DOS sharing modes. Between our own processes they are kept with flock: deny-none, deny-write and
// compatibility take a shared lock, deny-read-write and deny-all an exclusive one, without waiting.
enum class Sharing : std::uint8_t { Compatibility = 0, DenyAll = 1, DenyWrite = 2, DenyRead = 3, DenyNone = 4 };

struct OpenMode {
  Access access = Access::ReadWrite;
  Sharing sharing = Sharing::Compatibility;

  // The DOS open-mode byte: access in bits 0-2, sharing in bits 4-6 (0x42 = read/write, deny none).
  static constexpr OpenMode FromDosByte(std::uint8_t mode) {
    return OpenMode{static_cast<Access>(mode & 0x07), static_cast<Sharing>((mode >> 4) & 0x07)};
  }
};

// Which file an open handle reaches on the host: two names of one file give the same identity.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// An open file: byte positions, exact reads and writes. Move-only; the destructor closes it.
// A read that gets fewer bytes than asked is error 100, a write that cannot be completed 101,
// any call on a closed file 103. Short POSIX reads and writes are looped until done.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Opens an existing file; a missing file is error 2 (3 when its directory is missing). The
  // sharing lock is taken without waiting: a conflict is error 5.
  static Result<File> Open(std::string_view dosPath, OpenMode mode);
  // Creates the file, or empties an existing one (DOS rewrite), and opens it read/write.
  static Result<File> Create(std::string_view dosPath, OpenMode mode = {});
  // Opens the file when it exists; creates it empty only when it does not (error 2). Any other
  // failure to open an existing file is returned and the file is left as it is. created tells which.
  static Result<File> OpenOrCreate(std::string_view dosPath, OpenMode mode, bool* created = nullptr);

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& HostPath() const { return hostPath_; }

  Status Read(void* buffer, std::size_t count);                  // exactly count bytes, or 100
  Result<std::size_t> ReadSome(void* buffer, std::size_t count);  // up to count bytes, 0 at the end
  Status Write(const void* buffer, std::size_t count);
  Status Seek(std::int64_t position);
  Result<std::int64_t> Position() const;
  Result<std::int64_t> Size() const;
  Result<FileIdentity> Identity() const;
  Status Truncate();             // cut the file at the current position
  Status Sync();                 // flush to the disk (before a rename that must survive a crash)
  Status DataSync();             // the data and its size on the disk (fdatasync)
  // For a new file about to be renamed: its data's write-back started as soon as it is written,
  // then waited for (many files side by side). WaitForData is all the rename needs on a file
  // system with one ordered journal (posix_calls.h), and an fdatasync elsewhere.
  void StartWriteBack();
  Status WaitForData();
  Status Close();
  // Whether another process, one that keeps no lock, holds the file open for writing (a stored
  // message still being written): what /proc shows, as for a sharing conflict.
  bool HeldForWritingByAnother() const;

 private:
  friend class Folder;            // opens the names found in a folder itself
  friend class ReplacementFile;   // opens its temporary file itself
  friend class WriteBackStarter;  // starts the write-back of its handle beside the main thread
  friend std::vector<Status> CommitTogether(std::vector<class ReplacementFile>& files);
  File(int fd, std::string hostPath) : fd_(fd), hostPath_(std::move(hostPath)) {}
  int fd_ = -1;
  std::string hostPath_;
};

// A file of fixed-size records, record k at byte k * size. A trailing partial record is not counted.
class RecordFile {
 public:
  RecordFile() = default;
  RecordFile(File file, std::size_t recordSize) : file_(std::move(file)), recordSize_(recordSize) {}

  static Result<RecordFile> Open(std::string_view dosPath, OpenMode mode, std::size_t recordSize);
  static Result<RecordFile> Create(std::string_view dosPath, std::size_t recordSize, OpenMode mode = {});

  bool IsOpen() const { return file_.IsOpen(); }
  std::size_t RecordSize() const { return recordSize_; }

  Result<std::int64_t> RecordCount() const;
  Status Seek(std::int64_t record);
  Result<std::int64_t> RecordPosition() const;   // record number of the file position
  Status ReadRecord(void* buffer);                // at the current position, advancing
  Status WriteRecord(const void* buffer);
  Status ReadRecord(std::int64_t record, void* buffer) { Status s = Seek(record); return s.ok() ? ReadRecord(buffer) : s; }
  Status WriteRecord(std::int64_t record, const void* buffer) { Status s = Seek(record); return s.ok() ? WriteRecord(buffer) : s; }
  // count whole records from record first, in one read or one write; the file then stands after them.
  Status ReadRecords(std::int64_t first, void* buffer, std::size_t count);
  Status WriteRecords(std::int64_t first, const void* buffer, std::size_t count);
  // count whole records at the current position, in one write. Should the write fail part way
  // and leave part of a record behind the last whole one, that part is cut off again, so that the
  // file still holds whole records (the whole ones written stay); a file that did not grow is
  // left as it was. The failure of the write is returned.
  Status AppendRecords(const void* buffer, std::size_t count);
  Status Truncate() { return file_.Truncate(); }  // at the current position
  Status DataSync() { return file_.DataSync(); }
  Status Close() { return file_.Close(); }

  template <class Record> Status Read(Record& record) { return ReadRecord(&record); }
  template <class Record> Status Write(const Record& record) { return WriteRecord(&record); }
  template <class Record> Status Read(std::int64_t k, Record& record) { return ReadRecord(k, &record); }
  template <class Record> Status Write(std::int64_t k, const Record& record) { return WriteRecord(k, &record); }

 private:
  File file_;
  std::size_t recordSize_ = 1;
};

// A new version of a file written beside it and renamed over it when complete, so that a reader
// or a crash sees either the old file or the whole new one. The half-written file is a hidden
// name in the same directory (".USERS.IDX.<pid>.new"). Commit syncs, gives it the old file's
// permissions, owner and DOS attributes, renames it over the old file (over the file that a
// symbolic link names) and syncs the directory; destroying it without Commit removes it. A
// read-only target is error 5, as a DOS rewrite of it would be. An existing file is locked
// exclusively from Begin to the rename (a lock held by another program is error 5, as for an
// open), and the hidden temporaries of the same file left by processes that no longer run are
// removed. A new file is named as DOS names it (ToHostPathForCreation), unless the caller asks
// for the name as given: a host-side file of a Linux tool, not one of the board's.
enum class NewName { AsDosNamesIt, AsGiven };
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ReplacementFile(ReplacementFile&&) noexcept;
  ReplacementFile& operator=(ReplacementFile&&) noexcept;
  ~ReplacementFile();

  static Result<ReplacementFile> Begin(std::string_view dosPath, NewName newName = NewName::AsDosNamesIt);
  Status Write(const void* buffer, std::size_t count) { return file_.Write(buffer, count); }
  Status Write(std::string_view bytes) { return file_.Write(bytes.data(), bytes.size()); }
  Status Commit();

  // For many files replaced at once (CommitTogether, replacement_batch.h): the data synced ahead
  // of Commit, which then leaves the sync of the directory to the caller.
  Status SyncAhead();
  const std::string& TargetHostPath() const { return targetHostPath_; }

 private:
  friend std::vector<Status> CommitTogether(std::vector<ReplacementFile>& files);
  void Discard();   // closes and removes the half-written file
  File file_;
  File lock_;   // the old file, locked exclusively until the rename
  std::string targetHostPath_;
  std::string tempHostPath_;
  bool committed_ = false;
  bool syncedAhead_ = false;
};

// File attributes as DOS reports them.
namespace attribute {
inline constexpr std::uint8_t ReadOnly = 0x01;
inline constexpr std::uint8_t Hidden = 0x02;
inline constexpr std::uint8_t System = 0x04;
inline constexpr std::uint8_t Directory = 0x10;
inline constexpr std::uint8_t Archive = 0x20;
}  // namespace attribute

// True for a file (not a directory) that exists.
bool FileExists(std::string_view dosPath);
Result<std::uint8_t> GetAttributes(std::string_view dosPath);
// Clearing: sets the owner write bit and removes user.DOSATTRIB. Read-only alone is the write bit.
Status SetAttributes(std::string_view dosPath, std::uint8_t attributes);
// As on DOS, a read-only file is not deleted (error 5) and a rename never replaces a file. A
// delete first locks the file exclusively: a lock held by another program is error 5. A rename
// keeps the new name as asked (a mail processor may want its own spelling).
Status DeleteFile(std::string_view dosPath);
Status RenameFile(std::string_view fromDosPath, std::string_view toDosPath);

}  // namespace host
