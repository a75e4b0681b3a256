// Internal to the host layer: the one way a board file is opened, under the rules for files and
// names from outside (symbolic_links.h): the last part of the name is followed only as the link
// rule allows, the open never waits (a FIFO with no writer, a device), and only a regular file is
// kept open. A refused link is named on standard error.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/posix_calls.h"
#include "platform/symbolic_links.h"

namespace host {

// Opens name inside the directory open as dirfd (AT_FDCWD with a whole path). A link the rule
// refuses, and anything but a regular file, fail with EACCES (DOS error 5); the file's status is
// left in *status when the open succeeds. reportPath names the file in a report.
posix::Outcome OpenBoardFileAt(int dirfd, const std::string& name, int flags, mode_t mode, struct stat* status,
                               const std::string& reportPath);

// The rule itself, on the link's status and (when there is one) its target's.
bool OwnerRuleAllows(const struct stat& link, const struct stat* target);

// What the rule says of name inside dirfd (AT_FDCWD with a whole path).
LinkVerdict CheckSymbolicLinkAt(int dirfd, const std::string& name);

// What LastOpenRefusedForGood tells, for the replacing and deleting of a file, which look at what
// stands there before they open it.
void NoteRefusedForGood(bool refused);

// One line on standard error for a link that is not followed.
void ReportRefusedLink(int dirfd, const std::string& name, const std::string& reportPath);

}  // namespace host
