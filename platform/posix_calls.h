// The system calls of the host layer's file services, each wrapped once: the file, directory, path,
// attribute and replacement-file code calls nothing else, so a failure of any one call can be
// arranged in one place. Other calls are made where they are needed: the terminal driver's on the
// terminal and the standard streams, the removal of temporaries at a signal (async-signal-safe
// calls only) and the fault hook's own.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace host::posix {

// The outcome of one call: its value when it succeeded, or the errno it failed with.
struct [[nodiscard]] Outcome {
  std::int64_t value = 0;
  int error = 0;
  bool ok() const { return error == 0; }
};

Outcome Open(const std::string& path, int flags, mode_t mode = 0666);
Outcome Close(int fd);
Outcome Read(int fd, void* buffer, std::size_t count);           // one read(2), EINTR included
Outcome Write(int fd, const void* buffer, std::size_t count);    // one write(2), EINTR included
Outcome Seek(int fd, std::int64_t offset, int whence);
Outcome Truncate(int fd, std::int64_t length);
Outcome Sync(int fd);
Outcome DataSync(int fd);                                        // fdatasync(2)
// sync_file_range(2): the writing of the file's data started, and waited for (its data on the
// disk, not the file system's record of where it is).
Outcome StartWriteBack(int fd);
Outcome WaitWriteBack(int fd);
// Whether the file system orders its records in one journal, committed in turn (ext3 and ext4 in
// their ordered or journal data modes, xfs): there a change made after a file's data was written
// is never kept without that data's record. Never with DRAVELON_SYNC=full in the environment.
bool OneOrderedJournal(int fd);
Outcome Lock(int fd, int operation);                             // flock(2)
Outcome FileStatus(int fd, struct stat* status);                 // fstat(2)
Outcome PathStatus(const std::string& path, struct stat* status);  // stat(2), links followed
Outcome ChangeMode(int fd, mode_t mode);                         // fchmod(2)
Outcome ChangePathMode(const std::string& path, mode_t mode);    // chmod(2)
Outcome ChangeOwner(int fd, uid_t owner, gid_t group);          // fchown(2)
Outcome LinkStatus(const std::string& path, struct stat* status);  // lstat(2)
Outcome ResolvePath(const std::string& path, std::string* resolved);  // realpath(3)
Outcome Rename(const std::string& from, const std::string& to);
// renameat2(2) with RENAME_NOREPLACE: EEXIST when the target is there; EINVAL where the file
// system cannot do it.
Outcome RenameNoReplace(const std::string& from, const std::string& to);
Outcome Unlink(const std::string& path);
// The same calls on a name inside the directory open as dirfd (AT_FDCWD: the current directory,
// or a whole path): the name is never taken as a path of other folders.
Outcome OpenAt(int dirfd, const std::string& name, int flags, mode_t mode = 0666);
Outcome LinkStatusAt(int dirfd, const std::string& name, struct stat* status);   // links not followed
Outcome PathStatusAt(int dirfd, const std::string& name, struct stat* status);   // links followed
Outcome UnlinkAt(int dirfd, const std::string& name);
Outcome ReadLinkAt(int dirfd, const std::string& name, std::string* target);
// Extended attributes and the mode of an open file, never through a name.
Outcome GetFileAttribute(int fd, const char* name, void* value, std::size_t size);
Outcome SetFileAttribute(int fd, const char* name, const void* value, std::size_t size);
Outcome RemoveFileAttribute(int fd, const char* name);
Outcome GetAttribute(const std::string& path, const char* name, void* value, std::size_t size);
Outcome SetAttribute(const std::string& path, const char* name, const void* value, std::size_t size);
Outcome RemoveAttribute(const std::string& path, const char* name);
Outcome CurrentDirectory(std::string* path);
Outcome ChangeDirectory(const std::string& path);

// A directory opened for reading its entries once.
struct DirectoryStream {
  DIR* handle = nullptr;
};
Outcome OpenDirectory(const std::string& path, DirectoryStream* stream);
// A directory's handle, for the calls on names inside it (OpenAt and friends); and a stream of
// its entries read through that handle (its own copy of it, closed with the stream).
Outcome OpenDirectoryHandle(const std::string& path, int* fd);
Outcome ReadDirectoryOf(int dirfd, DirectoryStream* stream);
// The next entry's name; value 0 and an empty name at the end.
Outcome ReadDirectory(DirectoryStream* stream, std::string* name);
Outcome CloseDirectory(DirectoryStream* stream);

}  // namespace host::posix
