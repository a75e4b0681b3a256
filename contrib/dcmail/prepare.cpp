// The scan side. Each export is read once and written once: the areas are listed, the exports
// read and judged, the MSGID serials they need reserved in one step, and the ready versions
// written under hidden names beside them; then, once all of their data is on the disk, each is
// given its name N.msg and the N.MSG it stands in for removed (NewFileList, replacement_batch.h).
// A run cut short leaves each export as it was, or ready as N.msg (its N.MSG beside it at worst).
#include "contrib/dcmail/prepare.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "contrib/dcmail/export_text.h"
#include "contrib/dcmail/message_serials.h"
#include "contrib/dcmail/report.h"
#include "contrib/dcmail/whole_file.h"
#include "platform/directory.h"
#include "platform/dos_path.h"
#include "platform/exact_names.h"
#include "platform/outside_files.h"
#include "platform/replacement_batch.h"

namespace dcmail {
namespace {

struct Export {
  const MessageArea* area;
  std::string directory;   // host path, ending in "/"
  std::string number;      // "12"
  std::string name;        // "12.MSG" as spelled on disk
  std::string bytes;
  bool needsId = false;
  bool readOnly = false;   // not to be rewritten, as a DOS program could not
  bool readyBeside = false;   // N.msg is there already (a run cut after its rename)
  std::string readyBytes;     // that N.msg
};

// N.MSG with N of 2 or more, in any case but the lower-case name crashmail packs.
bool IsExportName(const std::string& name, std::string& number) {
  std::string::size_type dot = name.find('.');
  if (dot == std::string::npos || dot == 0 || name.size() - dot != 4) return false;
  std::string suffix = name.substr(dot);
  if (suffix == ".msg") return false;
  number = name.substr(0, dot);
  if (number.front() < '1' || number.front() > '9' || number == "1") return false;
  return number.find_first_not_of("0123456789") == std::string::npos;
}

bool WantsEndLines(const Settings& settings, const std::string& tag) {
  for (const std::string& pattern : settings.originAreas) {
    if (MatchesShellPattern(pattern, tag)) return true;
  }
  return false;
}

// A run of dcmail cut short (SIGKILL, a power cut) leaves the hidden file of an export it was
// making ready (".12.msg.<pid>.new"); the next run removes those of processes that no longer run.
void RemoveDeadRunsFiles(const std::string& directory) {
  host::Result<std::vector<std::string>> names = host::RegularFileNames(directory);
  if (!names.ok()) return;
  for (const std::string& name : names.value()) {
    if (name.size() < 10 || name[0] != '.' || name.compare(name.size() - 4, 4, ".new") != 0) continue;
    std::string::size_type msg = name.find(".msg.");
    if (msg == std::string::npos || msg < 2) continue;
    std::string number = name.substr(1, msg - 1);
    std::string owner = name.substr(msg + 5, name.size() - 4 - msg - 5);
    owner = owner.substr(0, owner.find('-'));
    if (number.find_first_not_of("0123456789") != std::string::npos || owner.empty() || owner.size() > 9 ||
        owner.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    int pid = std::stoi(owner);
    if (!host::ProcessRuns(pid)) (void)host::RemoveName(directory + name);
  }
}

// The exports of one area, read; false when the area could not be searched.
bool CollectArea(const MessageArea& area, std::vector<Export>& exports) {
  host::Result<std::vector<host::DirectoryEntry>> found =
      host::FindFiles(area.directory + "/*.MSG", host::attribute::Hidden | host::attribute::System);
  if (!found.ok()) {
    if (found.error() == host::dos::PathNotFound) {
      Problem("area " + area.tag + ": directory " + area.directory + " is missing");
    } else {
      Problem("area " + area.tag + ": directory " + area.directory + " cannot be searched (" + Reason(found.error()) + ")");
    }
    return false;
  }
  host::Result<std::string> hostDirectory = host::ToHostPath(area.directory);
  std::string directory = hostDirectory.ok() ? hostDirectory.value() : area.directory;
  if (directory.empty() || directory.back() != '/') directory += '/';
  RemoveDeadRunsFiles(directory);
  bool ok = true;
  for (const host::DirectoryEntry& entry : found.value()) {
    std::string number;
    if (!IsExportName(entry.name, number) || entry.size < 205) continue;
    host::Result<std::string> bytes = ReadWholeFile(directory + entry.name, MaxExportBytes);
    if (!bytes.ok()) {
      Problem("area " + area.tag + ": " + directory + entry.name + " cannot be read (" + Reason(bytes.error()) + ")");
      ok = false;
      continue;
    }
    if (!IsUnsentExport(bytes.value())) continue;
    Export item{&area, directory, number, entry.name, std::move(bytes.value()), false, false, false, {}};
    item.needsId = !HasMessageId(item.bytes);
    item.readOnly = (entry.attributes & host::attribute::ReadOnly) != 0;
    if (host::ExactNameExists(directory + number + ".msg")) {
      host::Result<std::string> ready = ReadWholeFile(directory + number + ".msg", MaxExportBytes);
      if (!ready.ok()) {
        Problem("area " + area.tag + ": " + directory + entry.name + " not made ready, " + number +
                ".msg is there already and cannot be read (" + Reason(ready.error()) + ")");
        ok = false;
        continue;
      }
      item.readyBeside = true;
      item.readyBytes = std::move(ready.value());
    }
    exports.push_back(std::move(item));
  }
  return ok;
}

// The serial of the MSGID line at the top of a ready message's text ("\x01MSGID: 2:5/8 0000002a").
std::optional<std::uint32_t> SerialOf(const std::string& ready) {
  std::string::size_type at = ready.find("\x01MSGID: ");
  if (at == std::string::npos) return std::nullopt;
  std::string::size_type end = ready.find('\r', at);
  if (end == std::string::npos) return std::nullopt;
  std::string::size_type space = ready.rfind(' ', end);
  if (space == std::string::npos || space < at || end - space - 1 != 8) return std::nullopt;
  std::uint32_t serial = 0;
  for (std::string::size_type i = space + 1; i < end; ++i) {
    char c = ready[i];
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return std::nullopt;
    serial = serial * 16 + static_cast<std::uint32_t>(digit);
  }
  return serial;
}

// An export whose N.msg is there already: a run cut after the rename of the ready file and
// before the removal of N.MSG reached the disk. When N.msg is what this run would make of N.MSG
// (its MSGID serial aside, which is reserved anew each run), N.MSG goes and the removal is
// synced; any other N.msg is not the export's, and both stay.
bool FinishPlaced(const Settings& settings, const Export& item) {
  const std::string address = settings.address.empty() ? item.area->aka : settings.address;
  ReadyLines lines{settings.tearLine, settings.origin, address, WantsEndLines(settings, item.area->tag)};
  std::optional<std::uint32_t> serial;
  if (item.needsId) serial = SerialOf(item.readyBytes);
  bool same = (!item.needsId || serial) && MakeReady(item.bytes, lines, MessageIdAddress(address), serial) == item.readyBytes;
  if (!same) {
    Problem("area " + item.area->tag + ": " + item.directory + item.name + " not made ready, " + item.number +
            ".msg is there already");
    return false;
  }
  host::Status removed = host::RemoveName(item.directory + item.name);
  if (!removed.ok()) {
    Problem("area " + item.area->tag + ": " + item.directory + item.name + " made ready as " + item.number +
            ".msg but could not be removed (" + Reason(removed.error()) + ")");
    return false;
  }
  host::SyncDirectory(item.directory);
  return true;
}

}  // namespace

bool PrepareExports(const Settings& settings) {
  bool ok = true;
  std::vector<Export> exports;
  for (const MessageArea& area : settings.prefs.areas) {
    if (!CollectArea(area, exports)) ok = false;
  }
  // the exports a run cut short made ready already: finished, and out of the list
  std::vector<Export> waiting;
  for (Export& item : exports) {
    if (!item.readyBeside) {
      waiting.push_back(std::move(item));
    } else if (!FinishPlaced(settings, item)) {
      ok = false;
    }
  }
  exports = std::move(waiting);
  std::uint32_t wanted = 0;
  for (const Export& item : exports) {
    if (!item.needsId) continue;
    if (MessageIdAddress(settings.address.empty() ? item.area->aka : settings.address).empty()) {
      Problem("area " + item.area->tag + ": address " + (settings.address.empty() ? item.area->aka : settings.address) +
              " is not zone:net/node[.point] (ADDRESS in " + settings.file + " or the area's AKA in " +
              settings.prefsFile + "), no MSGID can be made");
      return false;
    }
    ++wanted;
  }
  std::uint32_t serial = 0;
  if (wanted > 0) {
    std::optional<std::uint32_t> first = ReserveSerials(settings.serialFile, wanted);
    if (!first) return false;
    serial = *first;
  }

  host::NewFileList ready;
  std::vector<std::size_t> which;
  for (std::size_t k = 0; k < exports.size(); ++k) {
    Export& item = exports[k];
    const std::string address = settings.address.empty() ? item.area->aka : settings.address;
    ReadyLines lines{settings.tearLine, settings.origin, address, WantsEndLines(settings, item.area->tag)};
    std::optional<std::uint32_t> id;
    if (item.needsId) id = serial++;
    std::string text = MakeReady(item.bytes, lines, MessageIdAddress(address), id);
    item.bytes.clear();
    item.bytes.shrink_to_fit();
    host::Status written = item.readOnly ? host::Status(host::dos::AccessDenied)
                                         : ready.Add(item.directory + item.number + ".msg", item.directory + item.name, text);
    if (!written.ok()) {
      Problem("area " + item.area->tag + ": " + item.directory + item.name + " could not be made ready (" +
              Reason(written.error()) + ")");
      ok = false;
      continue;
    }
    which.push_back(k);
  }
  std::vector<host::NewFileList::Placed> placed = ready.Place();
  std::size_t prepared = 0;
  for (std::size_t j = 0; j < which.size(); ++j) {
    const Export& item = exports[which[j]];
    if (!placed[j].placed.ok()) {
      Problem("area " + item.area->tag + ": " + item.directory + item.name + " could not be made ready (" +
              Reason(placed[j].placed.error()) + ")");
      ok = false;
      continue;
    }
    ++prepared;
    if (!placed[j].removed.ok()) {
      Problem("area " + item.area->tag + ": " + item.directory + item.name + " made ready as " + item.number +
              ".msg but could not be removed (" + Reason(placed[j].removed.error()) + ")");
      ok = false;
    }
  }
  if (prepared > 0) Say(std::to_string(prepared) + " exported message(s) made ready for crashmail");
  return ok;
}

}  // namespace dcmail
