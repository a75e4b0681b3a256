// The toss side: one read of the last byte and one cut of each new message, in place. A cut
// either happens or not, and both forms of the file are read alike by d_echo.
#include "contrib/dcmail/toss_end.h"

#include <string>

#include "contrib/dcmail/report.h"
#include "platform/directory.h"
#include "platform/file.h"

namespace dcmail {
namespace {

// N of a name N.msg, or -1 for other names.
std::int64_t NumberOf(const std::string& name) {
  std::string::size_type dot = name.find('.');
  // Asks for a dot and three characters after it, as in "12.msg" with size 6 and dot 2. The
  // letters themselves are not compared; the search pattern in Listing sees to them.
  if (dot == std::string::npos || dot == 0 || name.size() - dot != 4) return -1;
  std::int64_t number = 0;
  for (std::size_t i = 0; i < dot; ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    // The cap keeps a long row of digits from overflowing: the product of the capped value and 10
    // still fits in 64 bits.
    number = std::min<std::int64_t>(number * 10 + (name[i] - '0'), 1'000'000'000);
  }
  return number;
}

// A failed search gives an empty list and no report, so the area looks as if it held no messages.
std::vector<host::DirectoryEntry> Listing(const MessageArea& area) {
  host::Result<std::vector<host::DirectoryEntry>> found =
      host::FindFiles(area.directory + "/*.MSG", host::attribute::Hidden | host::attribute::System);
  return found.ok() ? std::move(found.value()) : std::vector<host::DirectoryEntry>{};
}

// Removes at most one NUL per call. The file is opened with writing denied to others, so that its
// end does not move between the read and the cut.
host::Status CutClosingNul(const std::string& path) {
  host::Result<host::File> opened = host::File::Open(path, {host::Access::ReadWrite, host::Sharing::DenyWrite});
  if (!opened.ok()) return opened.status();
  host::File& file = opened.value();
  host::Result<std::int64_t> size = file.Size();
  if (!size.ok()) return size.status();
  // A file this short is left alone, so a cut never leaves fewer than 190 bytes.
  if (size.value() <= 190) return {};
  unsigned char last = 0xFF;
  host::Status status = file.Seek(size.value() - 1);
  if (status.ok()) status = file.Read(&last, 1);
  // A last byte other than NUL is a success with nothing to do, and the file stays as it is.
  if (!status.ok() || last != 0) return status;
  // Reading the byte moved the position past it, and Truncate cuts at the position, so it has to
  // be set back first.
  status = file.Seek(size.value() - 1);
  if (status.ok()) status = file.Truncate();
  // Closed by hand so that a failure at this point is reported too; an earlier error takes
  // precedence.
  host::Status closed = file.Close();
  return status.ok() ? closed : status;
}

}  // namespace

// Must run before the toss. The result has one number per area in the order of prefs.areas, and
// the other functions match the two by index. Names that are not numbers give -1 and never raise
// the starting 0.
std::vector<std::int64_t> HighestNumbers(const Settings& settings) {
  std::vector<std::int64_t> highest;
  for (const MessageArea& area : settings.prefs.areas) {
    std::int64_t top = 0;
    for (const host::DirectoryEntry& entry : Listing(area)) top = std::max(top, NumberOf(entry.name));
    highest.push_back(top);
  }
  return highest;
}

// The outer list has an entry for every area, empty where nothing is new or where before has no
// number for the area.
std::vector<std::vector<std::string>> NewMessageNames(const Settings& settings, const std::vector<std::int64_t>& before) {
  std::vector<std::vector<std::string>> names(settings.prefs.areas.size());
  for (std::size_t a = 0; a < settings.prefs.areas.size() && a < before.size(); ++a) {
    for (const host::DirectoryEntry& entry : Listing(settings.prefs.areas[a])) {
      if (NumberOf(entry.name) > before[a]) names[a].push_back(entry.name);
    }
  }
  return names;
}

// Runs after the toss with the numbers HighestNumbers took. A message that cannot be cut is
// reported and the others are still tried.
bool EndTossedMessages(const Settings& settings, const std::vector<std::int64_t>& before) {
  bool ok = true;
  for (std::size_t a = 0; a < settings.prefs.areas.size() && a < before.size(); ++a) {
    const MessageArea& area = settings.prefs.areas[a];
    for (const host::DirectoryEntry& entry : Listing(area)) {
      // With 12 taken before the toss, 12.msg is skipped and 13.msg is cut. The listed size only
      // spares opening short files; CutClosingNul asks the opened file again.
      if (NumberOf(entry.name) <= before[a] || entry.size <= 190) continue;
      std::string path = area.directory + "/" + entry.name;
      host::Status cut = CutClosingNul(path);
      if (!cut.ok()) {
        Problem(entry.name + " in " + area.directory + ": its closing NUL could not be removed (" + Reason(cut.error()) + ")");
        ok = false;
      }
    }
  }
  return ok;
}

}  // namespace dcmail
