// Many small files written at once: the writing of their data started as each is written and
// waited for together, then each put in place and each directory synced once, instead of a sync
// of each file and of its directory in turn.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace host {

// Commits every replacement of the list; the result of each, in the order of the list. A file
// whose data could not be synced is not renamed (its old version stays).
std::vector<Status> CommitTogether(std::vector<ReplacementFile>& files);

// Makes the renames in a host directory survive a crash.
void SyncDirectory(const std::string& hostDirectory);
// The same for a directory by its DOS name; one that cannot be found is left alone.
void SyncDosDirectory(std::string_view dosDirectory);

// New files that stand in for old ones under new names (a mail processor's "12.msg" for the
// board's "12.MSG"): each is written whole under a hidden name beside its final one; Place waits
// for the data of all of them to be on the disk, gives each its final name (never over a file that has it), syncs the
// directories, then removes the files they stand in for and syncs the directories again. A crash
// at any point leaves each old file as it was, or the whole new file in place (with the old one
// still beside it, at worst); never a new name with part of its data. Destroying the list removes
// the hidden files not yet placed.
class NewFileList {
 public:
  struct Placed {
    Status placed;    // the new file under its final name
    Status removed;   // the old file gone (only tried once the new one is in place)
  };

  NewFileList() = default;
  NewFileList(const NewFileList&) = delete;
  NewFileList& operator=(const NewFileList&) = delete;
  ~NewFileList();

  // Writes the new file, exactly `hostPath`, to stand in for the existing `oldHostPath` in the
  // same directory, whose permission bits, owner and DOS attributes it takes. A failure leaves
  // nothing behind and the file is not on the list.
  Status Add(const std::string& hostPath, const std::string& oldHostPath, std::string_view bytes);

  // The outcome of each file on the list, in the order they were added; the list is empty after.
  std::vector<Placed> Place();

 private:
  struct Item {
    std::string target;
    std::string old;
    std::string temp;
    int fd = -1;          // open while its data is being written
    bool ordered = false;   // on a file system with one ordered journal
    Status synced;
  };
  void Finish(Item& item);   // its data on the disk, and the file closed
  std::vector<Item> items_;
  std::vector<std::size_t> open_;   // the items still open, oldest first
  std::string lastDirectory_;         // the directory of the last file added, and whether its
  bool lastOrdered_ = false;          // file system has one ordered journal
};

// The new file takes over what the old one had: permission bits, owner and group (as far as we
// may give them) and the DOS attributes; without an old file, its folder's owner under root.
Status TakeOverOldFile(int fd, const std::string& oldPath, const std::string& newPath);

}  // namespace host
