// The scan side. Each export is read once and written once: the areas are listed, the exports
// read and judged, the MSGID serials they need reserved in one step, and the new versions
// written beside the old ones and put in place together (replacement_batch.h); then each is
// renamed from N.MSG to N.msg. A run cut short leaves each file either as it was or made ready
// under its old name, which the next run only renames.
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
#include "platform/replacement_batch.h"

namespace dcmail {
namespace {

constexpr std::size_t FilesAtOnce = 128;   // replacements open at one time

struct Export {
  const MessageArea* area;
  std::string directory;   // host path, ending in "/"
  std::string number;      // "12"
  std::string name;        // "12.MSG" as spelled on disk
  std::string bytes;
  bool needsId = false;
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
  bool ok = true;
  for (const host::DirectoryEntry& entry : found.value()) {
    std::string number;
    if (!IsExportName(entry.name, number) || entry.size < 205) continue;
    host::Result<std::string> bytes = ReadWholeFile(directory + entry.name);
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

  std::size_t prepared = 0;
  for (std::size_t start = 0; start < exports.size(); start += FilesAtOnce) {
    std::size_t stop = std::min(exports.size(), start + FilesAtOnce);
    std::vector<host::ReplacementFile> files;
    std::vector<std::size_t> which;
    for (std::size_t k = start; k < stop; ++k) {
      Export& item = exports[k];
      const std::string address = settings.address.empty() ? item.area->aka : settings.address;
      ReadyLines lines{settings.tearLine, settings.origin, address, WantsEndLines(settings, item.area->tag)};
      std::optional<std::uint32_t> id;
      if (item.needsId) id = serial++;
      std::string ready = MakeReady(item.bytes, lines, MessageIdAddress(address), id);
      item.bytes.clear();
      host::Result<host::ReplacementFile> file = host::ReplacementFile::Begin(item.directory + item.name);
      host::Status written = file.ok() ? file.value().Write(std::string_view(ready)) : file.status();
      if (!written.ok()) {
        Problem("area " + item.area->tag + ": " + item.directory + item.name + " could not be made ready (" +
                Reason(written.error()) + ")");
        ok = false;
        continue;
      }
      files.push_back(std::move(file.value()));
      which.push_back(k);
    }
    std::vector<host::Status> committed = host::CommitTogether(files);
    for (std::size_t j = 0; j < which.size(); ++j) {
      const Export& item = exports[which[j]];
      host::Status status = committed[j];
      if (status.ok()) status = host::RenameExactly(item.directory + item.name, item.directory + item.number + ".msg");
      if (!status.ok()) {
        Problem("area " + item.area->tag + ": " + item.directory + item.name + " could not be made ready (" +
                Reason(status.error()) + ")");
        ok = false;
        continue;
      }
      ++prepared;
    }
  }
  if (prepared > 0) Say(std::to_string(prepared) + " exported message(s) made ready for crashmail");
  return ok;
}

}  // namespace dcmail
