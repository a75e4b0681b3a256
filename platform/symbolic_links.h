// Symbolic links among a board's files. Mail areas hold what strangers sent and the board's
// folders belong to its user while the programs often run as root, so a link is followed only
// when the link's owner also owns what it names, or the link belongs to the user the program runs
// as. Every open, create, replace, delete and attribute change of the host layer keeps this rule
// for the last part of a path (the folders before it are the sysop's and are taken as they are).
#pragma once

#include <string>

namespace host {

enum class LinkVerdict {
  NotALink,   // a file, a folder, or nothing at all by that name
  Followed,   // a link the rule allows
  Refused,    // a link the rule does not allow: DOS error 5 for every use of it
};

// What the rule says of hostPath's last part as it stands now. A link whose target is missing
// is followed only when it belongs to the user the program runs as.
LinkVerdict CheckSymbolicLink(const std::string& hostPath);

// True unless hostPath is a link that the rule refuses.
inline bool LinkMayBeFollowed(const std::string& hostPath) { return CheckSymbolicLink(hostPath) != LinkVerdict::Refused; }

// What stands at hostPath, as a board file's open would find it (its last part not followed
// but as the rule allows): for a report of why a file was refused, and for a checker.
enum class BoardFileKind {
  Missing,
  RegularFile,
  Folder,
  NotAFile,      // a FIFO, device or socket: never opened
  RefusedLink,   // a link the rule does not allow
};
BoardFileKind ClassifyBoardFile(const std::string& hostPath);

// Whether the last board file open of this process failed because of what stands there (a link
// that is not followed, a FIFO, a device): error 5 that no retry mends, unlike a sharing conflict.
bool LastOpenRefusedForGood();

}  // namespace host
