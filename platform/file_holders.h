// Programs beside the board that keep no locks (an emulator running the board, a door): a board
// file that such a program holds open for writing, as /proc shows it, is a sharing conflict for a
// program of ours that would write, replace or delete it.
#pragma once

#include <cstdint>
#include <set>
#include <utility>

namespace host {

// One function of a program (a dvu function, a d_echo step): while one is open, /proc is read
// once, at the first check, and that picture serves every later check until a conflict is found
// (the next check then reads /proc again, so a sharing retry sees the file let go). Without one,
// each check reads /proc afresh; a picture taken so within the second before a function begins
// (the configuration read at start-up) serves that function too. They nest; the outermost one
// ends the picture.
class HolderScan {
 public:
  HolderScan();
  ~HolderScan();
  HolderScan(const HolderScan&) = delete;
  HolderScan& operator=(const HolderScan&) = delete;
};

// The files that are in use as /proc shows them at one moment: open in another process, or
// locked (flock, or a lock of any other kind) by any process, this one included. Taken once for a
// run of deletions in one folder, so that a file in none of these is deleted at once, and any
// other goes the way of a single deletion, whose checks decide. Unknown (every file counts as in
// use) where /proc/locks cannot be read.
class FilesInUse {
 public:
  static FilesInUse Take();
  bool InUse(std::uint64_t device, std::uint64_t inode) const;

 private:
  bool known_ = false;
  std::set<std::pair<std::uint64_t, std::uint64_t>> files_;
};

}  // namespace host
