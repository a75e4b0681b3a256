// The scan side. Each export is read once and written once: the areas are listed, the exports
// read and judged, the MSGID serials they need reserved in one step, and the ready versions
// written under hidden names beside them; then, once all of their data is on the disk, each is
// given its name N.msg and the N.MSG it stands in for removed (NewFileList, replacement_batch.h).
// A run cut short leaves each export as it was, or ready as N.msg (its N.MSG beside it at worst).
#include "contrib/dcmail/prepare.h"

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
    if (host::ExactNameExists(directory + number + ".msg")) {
      Problem("area " + area.tag + ": " + directory + entry.name + " not made ready, " + number + ".msg is there already");
      ok = false;
      continue;
    }
    Export item{&area, directory, number, entry.name, std::move(bytes.value())};
    item.needsId = !HasMessageId(item.bytes);
    item.readOnly = (entry.attributes & host::attribute::ReadOnly) != 0;
    exports.push_back(std::move(item));
  }
  return ok;
}

}  // namespace

bool PrepareExports(const Settings& settings) {
  bool ok = true;
  std::vector<Export> exports;
  for (const MessageArea& area : settings.prefs.areas) {
    if (!CollectArea(area, exports)) ok = false;
  }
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
