// A folder opened once, whose entries are then used by the names found in it. A name is a name,
// never a path: it is opened, changed and deleted inside this folder (through the folder's
// handle), so that a name holding "\", "/", ":", ".." or control bytes reaches no other file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/directory.h"
#include "platform/file.h"
#include "platform/file_holders.h"
#include "platform/result.h"

namespace host {

class Folder {
 public:
  Folder() = default;
  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();

  // The folder a DOS path names; a missing folder is error 3.
  static Result<Folder> Open(std::string_view dosPath);

  const std::string& HostPath() const { return hostPath_; }
  // The host path of an entry, for a report (the name as it is, after the folder's path).
  std::string HostPathOf(std::string_view name) const;

  // The entries whose names match the DOS pattern ("*.MSG"), as FindFiles finds and orders them.
  Result<std::vector<DirectoryEntry>> Find(std::string_view pattern, std::uint8_t attributeMask = 0) const;
  // File::Open, DeleteFile and SetAttributes on a name found here (each noted for a report).
  Result<File> OpenFile(std::string_view name, OpenMode mode) const;
  Status Delete(std::string_view name) const;
  Status SetAttributes(std::string_view name, std::uint8_t attributes) const;

  // For deleting every file that a pattern matches, whatever its attributes: the names Find would
  // give with every attribute in its mask, in its order, from the listing and one status call a
  // name, without reading the stored attributes.
  struct Candidate {
    std::string name;
    bool plain = false;   // a regular file (no link) that DOS may write
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
  };
  Result<std::vector<Candidate>> FindForDeletion(std::string_view pattern) const;
  // A plain file that is not in use (see FilesInUse) is unlinked at once; any other goes the way
  // of SetAttributes(name, 0) and Delete(name), with their checks and reports.
  Status DeleteCandidate(const Candidate& candidate, const FilesInUse& inUse) const;

 private:
  int fd_ = -1;
  std::string hostPath_;
};

}  // namespace host
