// Internal to the host layer: DOS attributes of a host file, from its mode bits and user.DOSATTRIB.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/result.h"

namespace host {

// The extended attribute that holds the DOS attributes, as other DOS-on-Unix tools write it.
inline constexpr const char* DosAttributeName = "user.DOSATTRIB";

// Read-only when the owner write bit is clear, Directory for a directory, and the hidden, system
// and archive bits of a user.DOSATTRIB extended attribute whose value begins with a hexadecimal
// number ("0x22"). A file system without extended attributes gives none of those three.
std::uint8_t HostAttributes(const std::string& hostPath, const struct stat& status);

// Whether a DOS program may write or delete the file: the owner write bit is set.
inline bool WritableForDos(const struct stat& status) { return (status.st_mode & S_IWUSR) != 0; }

// SetAttributes on name inside the directory open as dirfd (AT_FDCWD with a whole path);
// hostPath names the file in reports.
Status SetAttributesAt(int dirfd, const std::string& name, const std::string& hostPath, std::uint8_t attributes);

}  // namespace host
