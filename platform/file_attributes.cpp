// DOS file attributes on the host: read-only as the owner write bit, hidden and system from the
// user.DOSATTRIB extended attribute.
#include "platform/file_attributes.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/board_file_open.h"
#include "platform/dos_errors.h"
#include "platform/file.h"
#include "platform/dos_path.h"
#include "platform/posix_calls.h"

namespace host {
namespace {

// Converts between a DOS attribute byte and a host file's mode bits plus one extended attribute.
// Callers with a DOS path go through ExistingHostPath, which translates the path and fills the
// stat buffer, so the later steps work from that one stat result. SetAttributes changes the mode
// first and the extended attribute second, and stops at the first error.
constexpr std::uint8_t StoredBits = attribute::Hidden | attribute::System | attribute::Archive;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The number at the start of the attribute's value ("0x2", "0x22"), 0 when there is none.
unsigned ParseStoredAttributes(const char* value, std::size_t size) {
  std::size_t i = 0;
  if (size >= 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) i = 2;
  unsigned number = 0;
  std::size_t digits = 0;
  // Stops at the first character that is no hex digit, so a closing NUL ends the number, and after
  // eight digits, which fill 32 bits. "0x22" starts at i = 2 and gives 2, then 2 * 16 + 2 = 34.
  for (; i < size && digits < 8; ++i, ++digits) {
    int digit = HexDigit(value[i]);
    if (digit < 0) break;
    number = number * 16 + static_cast<unsigned>(digit);
  }
  return number;
}

Result<std::string> ExistingHostPath(std::string_view dosPath, struct stat* status) {
  Result<std::string> hostPath = ToHostPath(dosPath);
  if (!hostPath.ok()) return hostPath;
  posix::Outcome found = posix::PathStatus(hostPath.value(), status);
  if (!found.ok()) return Status(DosErrorForPath(found.error, Operation::Other, hostPath.value()));
  return hostPath;
}

}  // namespace

std::uint8_t HostAttributes(const std::string& hostPath, const struct stat& status) {
  std::uint8_t attributes = 0;
  if (S_ISDIR(status.st_mode)) attributes |= attribute::Directory;
  if (!WritableForDos(status)) attributes |= attribute::ReadOnly;
  char value[64];
  posix::Outcome stored = posix::GetAttribute(hostPath, DosAttributeName, value, sizeof value);
  if (stored.ok()) {
    // stored.value is the count of bytes read. The mask keeps the text from setting ReadOnly or
    // Directory, which come from the mode alone.
    attributes |= static_cast<std::uint8_t>(ParseStoredAttributes(value, static_cast<std::size_t>(stored.value)) & StoredBits);
  }
  return attributes;
}

bool FileExists(std::string_view dosPath) {
  struct stat status {};
  return ExistingHostPath(dosPath, &status).ok() && !S_ISDIR(status.st_mode);
}

Result<std::uint8_t> GetAttributes(std::string_view dosPath) {
  struct stat status {};
  Result<std::string> hostPath = ExistingHostPath(dosPath, &status);
  if (!hostPath.ok()) return hostPath.status();
  return HostAttributes(hostPath.value(), status);
}

namespace {

std::string StoredValue(std::uint8_t stored) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string value = "0x";
  if (stored >= 0x10) value += Digits[stored >> 4];
  value += Digits[stored & 0xF];
  return value;
}

}  // namespace

// Through an open handle, never through a name: a link that the rule refuses is not changed, and
// one that it allows changes its target. A regular file that may not be opened (no read bit for a
// board user) is changed by its name, once its status shows it is no link.
Status SetAttributesAt(int dirfd, const std::string& name, const std::string& hostPath, std::uint8_t attributes) {
  struct stat entry {};
  posix::Outcome found = posix::LinkStatusAt(dirfd, name, &entry);
  if (!found.ok()) return DosErrorForPath(found.error, Operation::Other, hostPath);
  struct stat status {};
  posix::Outcome opened = OpenBoardFileAt(dirfd, name, O_RDONLY, 0, &status, hostPath);
  const bool byName = !opened.ok() && opened.error == EACCES && S_ISREG(entry.st_mode);
  if (!opened.ok() && !byName) return DosErrorForPath(opened.error, Operation::Other, hostPath);
  const int fd = opened.ok() ? static_cast<int>(opened.value) : -1;
  if (byName) status = entry;
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) (void)posix::Close(fd);
    }
  } closer{fd};

  mode_t mode = status.st_mode & 07777;
  mode_t wanted = (attributes & attribute::ReadOnly) ? (mode & ~static_cast<mode_t>(S_IWUSR)) : (mode | S_IWUSR);
  if (wanted != mode) {
    posix::Outcome changed = byName ? posix::ChangePathMode(hostPath, wanted) : posix::ChangeMode(fd, wanted);
    if (!changed.ok()) return DosErrorFromErrno(changed.error, Operation::Other);
  }

  std::uint8_t stored = attributes & (attribute::Hidden | attribute::System);
  if (stored == 0) {
    posix::Outcome removed =
        byName ? posix::RemoveAttribute(hostPath, DosAttributeName) : posix::RemoveFileAttribute(fd, DosAttributeName);
    if (removed.ok() || removed.error == ENODATA || removed.error == ENOTSUP) return {};
    return DosErrorFromErrno(removed.error, Operation::Other);
  }
  stored |= attributes & attribute::Archive;
  const std::string value = StoredValue(stored);
  // With its NUL, as Samba stores it.
  posix::Outcome set = byName ? posix::SetAttribute(hostPath, DosAttributeName, value.c_str(), value.size() + 1)
                              : posix::SetFileAttribute(fd, DosAttributeName, value.c_str(), value.size() + 1);
  if (!set.ok()) return DosErrorFromErrno(set.error, Operation::Other);
  return {};
}

Status SetAttributes(std::string_view dosPath, std::uint8_t attributes) {
  Result<std::string> hostPath = ToHostPath(dosPath);
  if (!hostPath.ok()) return hostPath.status();
  return SetAttributesAt(AT_FDCWD, hostPath.value(), hostPath.value(), attributes);
}

}  // namespace host
