// Programs beside the board that keep no locks (an emulator running the board, a door): a board
// file that such a program holds open for writing, as /proc shows it, is a sharing conflict for a
// program of ours that would write, replace or delete it.
#pragma once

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

}  // namespace host
