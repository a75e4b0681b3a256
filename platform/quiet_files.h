// Looking at a board's files without touching them: what a name is (file, folder, link, other),
// whether a link passes the owner rule, reads that take no lock, wait for nothing and leave the
// access time as it was, and directory listings with each entry's kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace host {

enum class EntryKind : std::uint8_t { Missing, Regular, Directory, SymbolicLink, Other };

struct Inspection {
  EntryKind kind = EntryKind::Missing;         // the name itself, a link not followed
  EntryKind targetKind = EntryKind::Missing;   // what the name leads to (a dangling link: Missing)
  // A link is used only when its owner also owns its target, or it is the running user's.
  bool linkAllowed = true;
  std::int64_t size = 0;          // of the target
  std::uint8_t attributes = 0;    // DOS attributes of the target (host::attribute bits)
  std::uint32_t linkOwner = 0;
  std::uint32_t targetOwner = 0;
};

// What the host path names; nothing is opened.
Inspection Inspect(const std::string& hostPath);

// The owner rule for a link with these owners.
bool LinkOwnerRuleHolds(std::uint32_t linkOwner, std::uint32_t targetOwner);

// Whether the running user may create, write and delete files in the folder, or write the file.
bool WritableByRunningUser(const std::string& hostPath);

// A file opened only for reading, without a lock, without waiting (a FIFO does not block the open)
// and, where the host allows it, without moving its access time. Move-only.
class QuietReader {
 public:
  QuietReader() = default;
  QuietReader(QuietReader&& other) noexcept;
  QuietReader& operator=(QuietReader&& other) noexcept;
  QuietReader(const QuietReader&) = delete;
  QuietReader& operator=(const QuietReader&) = delete;
  ~QuietReader();

  static Result<QuietReader> Open(const std::string& hostPath);
  Result<std::int64_t> Size() const;
  // Up to count bytes from the byte position; fewer only at the end of the file.
  Result<std::size_t> ReadAt(std::int64_t position, void* buffer, std::size_t count) const;

 private:
  explicit QuietReader(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// A small file read whole (at most limit bytes) through a QuietReader.
Result<std::string> ReadQuietly(const std::string& hostPath, std::size_t limit);

struct ListedEntry {
  std::string name;                         // as spelled on the disk
  EntryKind kind = EntryKind::Other;        // the name itself, a link not followed
  // Filled only for the entries the caller asked about:
  bool inspected = false;
  Inspection details;
};

// Every entry of the folder but "." and "..", in byte order of the names, read without moving the folder's access time where
// the host allows it; the entries for which `inspect` says yes get their details. A missing
// folder is error 3.
Result<std::vector<ListedEntry>> ListQuietly(const std::string& hostPath,
                                             const std::function<bool(std::string_view name)>& inspect);

// Whether a process of this id runs (one of another user's counts).
bool ProcessRuns(long processId);

}  // namespace host
