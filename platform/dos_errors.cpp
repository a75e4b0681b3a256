// The one table from host error numbers (errno) to DOS error numbers.
#include "platform/dos_errors.h"

#include <sys/stat.h>

#include <cerrno>
#include <initializer_list>

#include "platform/posix_calls.h"

namespace host {
namespace {

// Turns an errno value and the kind of call that failed into a DOS error number. The lookup walks
// a constant table from the top and takes the first row that fits, so a row for one operation must
// stand above the general row for the same errno; an errno without a fitting row gets a default
// chosen by operation. The path variant starts from that result and looks at the disk only when it
// is "file not found".
struct ErrnoRow {
  int errnoValue;
  bool anyOperation;      // when false, the row holds for `operation` only
  // Not read when anyOperation is true; those rows carry Operation::Other as a filler.
  Operation operation;
  DosError dos;
};

constexpr bool Any = true;
constexpr bool Only = false;

// Rows are tried in order; the first match wins.
constexpr ErrnoRow ErrnoTable[] = {
    {ENOENT, Only, Operation::Directory, dos::PathNotFound},
    {ENOENT, Any, Operation::Other, dos::FileNotFound},
    {ENOTDIR, Any, Operation::Other, dos::PathNotFound},
    {ENAMETOOLONG, Any, Operation::Other, dos::PathNotFound},
    {ELOOP, Any, Operation::Other, dos::PathNotFound},
    {EMFILE, Any, Operation::Other, dos::TooManyOpenFiles},
    {ENFILE, Any, Operation::Other, dos::TooManyOpenFiles},
    {EACCES, Any, Operation::Other, dos::AccessDenied},
    {EPERM, Any, Operation::Other, dos::AccessDenied},
    {EROFS, Any, Operation::Other, dos::AccessDenied},
    {ETXTBSY, Any, Operation::Other, dos::AccessDenied},
    {EISDIR, Any, Operation::Other, dos::AccessDenied},
    {EEXIST, Any, Operation::Other, dos::AccessDenied},
    {EBUSY, Any, Operation::Other, dos::AccessDenied},
    {ENXIO, Any, Operation::Other, dos::AccessDenied},         // a FIFO with no reader, a device not there
    {EWOULDBLOCK, Any, Operation::Other, dos::AccessDenied},   // a lock held by another program
    {ENOSPC, Any, Operation::Other, dos::WriteFault},
    {EDQUOT, Any, Operation::Other, dos::WriteFault},
    {EFBIG, Any, Operation::Other, dos::WriteFault},
    {EBADF, Any, Operation::Other, dos::InvalidHandle},
    {ENOMEM, Any, Operation::Other, dos::NotEnoughMemory},
    {EXDEV, Any, Operation::Other, dos::NotSameDevice},
    {EIO, Only, Operation::Read, dos::ShortRead},
    {EIO, Only, Operation::Write, dos::WriteFault},
    {EIO, Any, Operation::Other, dos::AccessDenied},
};

// What an error that the table does not know becomes.
DosError Fallback(Operation operation) {
  switch (operation) {
    case Operation::Read: return dos::ShortRead;
    case Operation::Write: return dos::WriteFault;
    default: return dos::AccessDenied;
  }
}

}  // namespace

DosError DosErrorFromErrno(int errnoValue, Operation operation) {
  for (const ErrnoRow& row : ErrnoTable) {
    if (row.errnoValue != errnoValue) continue;
    // EIO on a write passes over the Read row here and stops at the Write row; on an open it
    // passes over both and reaches the general row, AccessDenied.
    if (!row.anyOperation && row.operation != operation) continue;
    return row.dos;
  }
  return Fallback(operation);
}

DosError DosErrorForPath(int errnoValue, Operation operation, const std::string& hostPath) {
  DosError error = DosErrorFromErrno(errnoValue, operation);
  // Only ENOENT outside a Directory operation gets past this line, since the table already gives
  // PathNotFound for a directory.
  if (error != dos::FileNotFound) return error;
  std::string::size_type slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return error;   // in the current directory, which exists
  // For "/12.MSG" the slash is at 0 and the cut would leave an empty name, so the root is named
  // outright; "/mail/12.MSG" gives "/mail".
  std::string directory = slash == 0 ? std::string("/") : hostPath.substr(0, slash);
  struct stat status {};
  // Any failure to get the directory's status counts as a missing path, not just its absence.
  if (!posix::PathStatus(directory, &status).ok() || !S_ISDIR(status.st_mode)) return dos::PathNotFound;
  return error;
}

}  // namespace host
