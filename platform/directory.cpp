// Directory search: the pattern's directory read once, names matched as DOS matches them, and
// entries kept or left out by the attribute mask.
#include "platform/directory.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/ascii_case.h"
#include "platform/directory_names.h"
#include "platform/directory_order.h"
#include "platform/dos_errors.h"
#include "platform/dos_path.h"
#include "platform/file.h"
#include "platform/file_attributes.h"
#include "platform/posix_calls.h"

namespace host {

// Lists the entries of one directory that fit a DOS pattern, in a repeatable order. FindFiles
// splits the pattern, resolves its directory part to a host path, filters each name by pattern and
// then by attributes, and passes what is left through SortedEntries. The folder search uses
// SortedEntries too, so both list alike.
std::vector<DirectoryEntry> SortedEntries(std::vector<DirectoryEntry> entries) {
  // By name as DOS sees it, then by spelling, for a stable order.
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) keys.emplace_back(UpperAsciiText(entries[i].name), i);
  // The keys hold indices and the comparator still reads names from entries, so nothing may be
  // moved out before the sort ends. For "a.msg" and "A.MSG" the upper-case keys tie, and the
  // spelling puts "A.MSG" first.
  std::sort(keys.begin(), keys.end(), [&entries](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return entries[a.second].name < entries[b.second].name;
  });
  std::vector<DirectoryEntry> sorted;
  sorted.reserve(entries.size());
  for (const auto& key : keys) sorted.push_back(std::move(entries[key.second]));
  return sorted;
}

Result<std::vector<DirectoryEntry>> FindFiles(std::string_view dosPattern, std::uint8_t attributeMask) {
  std::string_view directoryPart = DirectoryPart(dosPattern);
  std::string_view pattern = NamePart(dosPattern);
  // "C:\MAIL\" has no name part and so lists the whole directory; "*.*" takes "README" too, as
  // MatchesDosPattern drops the ".*" for a name without a dot.
  if (pattern.empty()) pattern = "*.*";
  Result<std::string> directory = ToHostPath(directoryPart.empty() ? std::string_view(".") : directoryPart);
  if (!directory.ok()) return directory.status();
  std::string base = directory.value();
  if (base.empty() || base.back() != '/') base += '/';

  std::vector<DirectoryEntry> entries;
  posix::Outcome read = ReadDirectoryNames(base, [&](const std::string& name) {
    if (name == "." || name == "..") return;
    if (!MatchesDosPattern(pattern, name)) return;
    std::string hostPath = base + name;
    struct stat status {};
    if (!posix::PathStatus(hostPath, &status).ok()) return;   // gone meanwhile, or a dangling link
    std::uint8_t attributes = HostAttributes(hostPath, status);
    if (!FoundByMask(attributes, attributeMask)) return;
    entries.push_back(DirectoryEntry{name, attributes, static_cast<std::int64_t>(status.st_size)});
  });
  if (!read.ok()) return Status(DosErrorFromErrno(read.error, Operation::Directory));

  return SortedEntries(std::move(entries));
}

}  // namespace host
