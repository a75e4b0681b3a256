// The kept packets of the toss and the syncs that crashmail leaves out.
#include "contrib/dcmail/kept_packets.h"

#include <algorithm>
#include <limits>

#include "contrib/dcmail/area_check.h"
#include "contrib/dcmail/export_text.h"
#include "contrib/dcmail/report.h"
#include "contrib/dcmail/toss_end.h"
#include "contrib/dcmail/whole_file.h"
#include "platform/exact_names.h"
#include "platform/file.h"
#include "platform/outside_files.h"
#include "platform/replacement_batch.h"

namespace dcmail {
namespace {

// Beside INBOUND, on its file system (a hard link is one more name, no copy), out of its listing.
std::string KeptDirectory(const Settings& settings) { return ComparedDirectory(settings.prefs.inbound) + ".dcmail-kept"; }

// The notes of the kept folder: the copies of the dupe and statistics files and the highest
// message numbers of the areas, as they were before crashmail tossed (and the hidden files of
// their replacement). Every other name there is a kept packet.
constexpr const char* DupesNote = ".dcmail-dupes";
constexpr const char* StatsNote = ".dcmail-stats";
constexpr const char* HighestNote = ".dcmail-highest";
constexpr std::int64_t MaxNoteBytes = 256 * 1024 * 1024;

std::string ParentOfPath(const std::string& path);

bool IsNote(const std::string& name) { return name.rfind(".dcmail-", 0) == 0 || name.rfind("..dcmail-", 0) == 0; }

std::vector<std::string> NamesIn(const std::string& directory) {
  host::Result<std::vector<std::string>> found = host::RegularFileNames(directory);
  if (!found.ok()) return {};
  std::vector<std::string> names = std::move(found.value());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> PacketsIn(const std::string& directory) {
  std::vector<std::string> names;
  for (std::string& name : NamesIn(directory)) {
    if (!IsNote(name)) names.push_back(std::move(name));
  }
  return names;
}

// The file written whole under its name, its data and its directory synced.
host::Status WriteWhole(const std::string& path, const std::string& bytes) {
  host::Result<host::ReplacementFile> replacement = host::ReplacementFile::Begin(path, host::NewName::AsGiven);
  host::Status written = replacement.ok() ? replacement.value().Write(std::string_view(bytes)) : replacement.status();
  if (written.ok()) written = replacement.value().Commit();
  return written;
}

// A synced copy of crashmail's file in the kept folder (none when the file is not there).
bool KeepCopy(const std::string& file, const std::string& note, const char* what) {
  if (file.empty() || !host::ExactNameExists(file)) return true;
  host::Result<std::string> bytes = ReadWholeFile(file, MaxNoteBytes);
  host::Status kept = bytes.ok() ? WriteWhole(note, bytes.value()) : bytes.status();
  if (!kept.ok()) {
    Problem(std::string(what) + " " + file + " cannot be kept as " + note + " (" + Reason(kept.error()) + "): crashmail not run");
    return false;
  }
  return true;
}

// crashmail's file put back as the kept copy has it; removed when it was not there before.
bool PutBackCopy(const std::string& file, const std::string& note, bool wasThere, const char* what) {
  if (file.empty()) return true;
  host::Status put;
  if (wasThere) {
    host::Result<std::string> bytes = ReadWholeFile(note, MaxNoteBytes);
    put = bytes.ok() ? WriteWhole(file, bytes.value()) : bytes.status();
  } else if (host::ExactNameExists(file)) {
    put = host::RemoveName(file);
    if (put.ok()) host::SyncDirectory(ParentOfPath(file));
  }
  if (!put.ok()) {
    Problem(std::string(what) + " " + file + " cannot be put back as it was before the toss that did not end (" +
            Reason(put.error()) + "): crashmail not run");
    return false;
  }
  return true;
}

// The lines of the note: "<kind> <value>".
std::vector<std::pair<std::string, std::string>> NoteLines(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> lines;
  std::string::size_type at = 0;
  while (at < text.size()) {
    std::string::size_type end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    std::string::size_type space = line.find(' ');
    if (space != std::string::npos) lines.emplace_back(line.substr(0, space), line.substr(space + 1));
  }
  return lines;
}

// What a toss cut short wrote is taken back, so that its kept packets are tossed again onto the
// areas, dupe and statistics files as they were: the messages above the noted numbers (d_echo's
// exports aside) are removed and the two files put back. Without the note crashmail never ran.
bool UndoCutToss(const Settings& settings, const std::string& kept) {
  if (!host::ExactNameExists(kept + "/" + HighestNote)) return true;
  host::Result<std::string> note = ReadWholeFile(kept + "/" + HighestNote, MaxSettingsBytes * 16);
  if (!note.ok()) {
    Problem("the note " + kept + "/" + HighestNote + " cannot be read (" + Reason(note.error()) + "): crashmail not run");
    return false;
  }
  // "dupes 1", "stats 0", then "<highest number> <area directory>" a line
  std::vector<std::int64_t> before(settings.prefs.areas.size(), std::numeric_limits<std::int64_t>::max());
  bool dupes = false, stats = false;
  for (const auto& [first, rest] : NoteLines(note.value())) {
    if (first == "dupes") dupes = rest == "1";
    else if (first == "stats") stats = rest == "1";
    else if (!first.empty() && first.size() < 12 && first.find_first_not_of("0123456789") == std::string::npos) {
      for (std::size_t a = 0; a < settings.prefs.areas.size(); ++a) {
        if (settings.prefs.areas[a].directory == rest) before[a] = std::stoll(first);
      }
    }
  }
  bool ok = true;
  std::size_t taken = 0;
  std::vector<std::vector<std::string>> names = NewMessageNames(settings, before);
  for (std::size_t a = 0; a < names.size(); ++a) {
    const std::string& directory = settings.prefs.areas[a].directory;
    bool removed = false;
    for (const std::string& name : names[a]) {
      const std::string path = directory + "/" + name;
      host::Result<std::string> bytes = ReadWholeFile(path, MaxExportBytes);
      if (bytes.ok() && IsExport(bytes.value())) continue;   // d_echo's, not crashmail's
      host::Status gone = host::RemoveName(path);
      if (!gone.ok()) {
        Problem("the message " + path + " of the toss that did not end cannot be removed (" + Reason(gone.error()) +
                "): crashmail not run");
        ok = false;
      } else {
        ++taken;
      }
      removed = true;
    }
    if (removed) host::SyncDirectory(directory);
  }
  if (taken > 0) Say(std::to_string(taken) + " message(s) of a toss that did not end removed, to be tossed again");
  if (!ok) return false;
  if (!PutBackCopy(settings.prefs.dupeFile, kept + "/" + DupesNote, dupes, "crashmail's dupe file")) return false;
  return PutBackCopy(settings.prefs.statsFile, kept + "/" + StatsNote, stats, "crashmail's statistics file");
}

bool RemoveNotes(const std::string& kept) {
  bool ok = true;
  for (const std::string& name : NamesIn(kept)) {
    if (!IsNote(name)) continue;
    host::Status removed = host::RemoveName(kept + "/" + name);
    if (!removed.ok()) {
      Problem("the note " + kept + "/" + name + " cannot be removed (" + Reason(removed.error()) + ")");
      ok = false;
    }
  }
  host::SyncDirectory(kept);
  return ok;
}

// Every regular file of the directory synced, then the directory.
bool SyncAllIn(const std::string& directory, const char* what) {
  if (directory.empty()) return true;
  bool ok = true;
  for (const std::string& name : NamesIn(directory)) {
    host::Status synced = host::SyncFileData(directory + "/" + name);
    if (!synced.ok() && synced.error() != host::dos::FileNotFound) {
      Problem(std::string(what) + " " + directory + "/" + name + " cannot be synced (" + Reason(synced.error()) + ")");
      ok = false;
    }
  }
  host::SyncDirectory(directory);
  return ok;
}

bool SyncOne(const std::string& path, const char* what) {
  if (path.empty()) return true;
  host::Status synced = host::SyncFileData(path);
  if (synced.ok() || synced.error() == host::dos::FileNotFound || synced.error() == host::dos::PathNotFound) return true;
  Problem(std::string(what) + " " + path + " cannot be synced (" + Reason(synced.error()) + ")");
  return false;
}

std::string ParentOfPath(const std::string& path) {
  std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The packets crashmail made for other nodes and the flow files that name them, its dupe file.
bool SyncPackets(const Settings& settings) {
  bool ok = SyncAllIn(settings.prefs.packetDirectory, "crashmail's packet");
  if (!SyncAllIn(settings.prefs.outbound, "crashmail's flow file")) ok = false;
  if (!SyncOne(settings.prefs.dupeFile, "crashmail's dupe file")) ok = false;
  if (!settings.prefs.dupeFile.empty()) host::SyncDirectory(ParentOfPath(settings.prefs.dupeFile));
  return ok;
}

}  // namespace

bool KeepInboundPackets(const Settings& settings, const Board* board, std::vector<std::int64_t>& before) {
  before = HighestNumbers(settings);
  if (settings.prefs.inbound.empty()) return true;   // crashmail itself reports a missing INBOUND
  const std::string kept = KeptDirectory(settings);
  const std::string& inbound = settings.prefs.inbound;
  if (host::Status made = host::MakeDirectory(kept); !made.ok()) {
    Problem("the folder " + kept + " for the packets kept while crashmail tosses cannot be made (" +
            Reason(made.error()) + "): crashmail not run");
    return false;
  }
  host::SyncDirectory(ParentOfPath(kept));   // the folder's own name on the disk
  // the packets of a run cut short: what that toss wrote taken back, the packets back where
  // crashmail finds them; notes without packets are those of a toss that ended
  std::vector<std::string> keptPackets = PacketsIn(kept);
  if (!keptPackets.empty() && !UndoCutToss(settings, kept)) return false;
  if (keptPackets.empty() && !RemoveNotes(kept)) return false;
  std::size_t back = 0;
  bool ok = true;
  for (const std::string& name : keptPackets) {
    host::Status put = host::KeepSecondName(kept + "/" + name, inbound + "/" + name);
    if (put.ok()) ++back;
    else if (put.error() != 80) {
      Problem("the kept packet " + kept + "/" + name + " cannot be put back into " + inbound + " (" + Reason(put.error()) + ")");
      ok = false;
    }
  }
  if (back > 0) {
    host::SyncDirectory(inbound);
    std::string text = std::to_string(back) + " packet(s) kept from a toss that did not end put back into " + inbound +
                       " to be tossed again";
    Say(text);
    if (board != nullptr) LogLine(*board, text);
  }
  if (!ok) return false;
  std::vector<std::string> packets = NamesIn(inbound);
  if (packets.empty()) return true;
  // the notes first, synced: a kept packet is only ever found with them
  before = HighestNumbers(settings);
  bool dupes = !settings.prefs.dupeFile.empty() && host::ExactNameExists(settings.prefs.dupeFile);
  bool stats = !settings.prefs.statsFile.empty() && host::ExactNameExists(settings.prefs.statsFile);
  if (!KeepCopy(settings.prefs.dupeFile, kept + "/" + DupesNote, "crashmail's dupe file")) return false;
  if (!KeepCopy(settings.prefs.statsFile, kept + "/" + StatsNote, "crashmail's statistics file")) return false;
  std::string note = std::string("dupes ") + (dupes ? "1" : "0") + "\nstats " + (stats ? "1" : "0") + "\n";
  for (std::size_t a = 0; a < settings.prefs.areas.size(); ++a) {
    note += std::to_string(before[a]) + " " + settings.prefs.areas[a].directory + "\n";
  }
  if (host::Status written = WriteWhole(kept + "/" + HighestNote, note); !written.ok()) {
    Problem("the note " + kept + "/" + HighestNote + " cannot be written (" + Reason(written.error()) + "): crashmail not run");
    return false;
  }
  for (const std::string& name : packets) {
    const std::string from = inbound + "/" + name;
    host::Status synced = host::SyncFileData(from);
    if (synced.ok()) {
      host::Status second = host::KeepSecondName(from, kept + "/" + name);
      if (second.error() != 80) synced = second;
    }
    if (!synced.ok()) {
      Problem("the packet " + from + " cannot be kept in " + kept + " (" + Reason(synced.error()) + "): crashmail not run");
      return false;
    }
  }
  host::SyncDirectory(kept);
  host::SyncDirectory(inbound);   // a link is on the disk once both of its folders are synced
  return true;
}

bool SyncTossOutput(const Settings& settings, const std::vector<std::int64_t>& before) {
  bool ok = true;
  std::vector<std::vector<std::string>> names = NewMessageNames(settings, before);
  for (std::size_t a = 0; a < names.size(); ++a) {
    const MessageArea& area = settings.prefs.areas[a];
    for (const std::string& name : names[a]) {
      if (!SyncOne(area.directory + "/" + name, "the tossed message")) ok = false;
    }
    if (!names[a].empty()) host::SyncDirectory(area.directory);
  }
  if (!SyncPackets(settings)) ok = false;
  if (!SyncOne(settings.prefs.statsFile, "crashmail's statistics file")) ok = false;
  return ok;
}

namespace {

constexpr const char* ScanNote = ".dcmail-scan-note";
constexpr std::int64_t MaxFlowBytes = 1024 * 1024;

std::string ScanDirectory(const Settings& settings) { return settings.prefsFile + ".dcmail-scan"; }

// The files of the directory that the note does not name removed (crashmail's work of a cut scan).
bool RemoveUnnoted(const std::string& directory, const std::vector<std::string>& noted, const char* what,
                   bool (*isCrashmails)(const std::string&)) {
  if (directory.empty()) return true;
  bool ok = true, removed = false;
  for (const std::string& name : NamesIn(directory)) {
    if (std::find(noted.begin(), noted.end(), name) != noted.end() || !isCrashmails(name)) continue;
    host::Status gone = host::RemoveName(directory + "/" + name);
    if (!gone.ok()) {
      Problem(std::string(what) + " " + directory + "/" + name + " of the scan that did not end cannot be removed (" +
              Reason(gone.error()) + ")");
      ok = false;
    }
    removed = true;
  }
  if (removed) host::SyncDirectory(directory);
  return ok;
}

bool AnyName(const std::string&) { return true; }

// What crashmail's scan writes into OUTBOUND: flow files (.flo, .clo, .hlo, .dlo, .ilo) and
// packets (.out and its kin, .pkt); a mailer's busy flags and what others put there stay.
bool IsOutboundWork(const std::string& name) {
  if (name.size() < 5 || name[name.size() - 4] != '.') return false;
  std::string suffix = name.substr(name.size() - 3);
  for (char& c : suffix) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return (suffix[1] == 'l' && suffix[2] == 'o') || (suffix[1] == 'u' && suffix[2] == 't') || suffix == "pkt";
}

// The unsent exports crashmail will read: the lower-case N.msg files made ready.
std::vector<std::string> UnsentExports(const Settings& settings) {
  std::vector<std::string> paths;
  std::vector<std::int64_t> none(settings.prefs.areas.size(), 0);
  std::vector<std::vector<std::string>> names = NewMessageNames(settings, none);
  for (std::size_t a = 0; a < names.size(); ++a) {
    for (const std::string& name : names[a]) {
      if (name.size() < 4 || name.compare(name.size() - 4, 4, ".msg") != 0) continue;
      const std::string path = settings.prefs.areas[a].directory + "/" + name;
      host::Result<std::string> bytes = ReadWholeFile(path, MaxExportBytes);
      if (bytes.ok() && IsUnsentExport(bytes.value())) paths.push_back(path);
    }
  }
  return paths;
}

}  // namespace

bool UndoCutScan(const Settings& settings, const Board* board) {
  const std::string kept = ScanDirectory(settings);
  if (!host::ExactNameExists(kept + "/" + ScanNote)) return DropScanInput(settings);
  host::Result<std::string> note = ReadWholeFile(kept + "/" + ScanNote, MaxNoteBytes);
  if (!note.ok()) {
    Problem("the note " + kept + "/" + ScanNote + " cannot be read (" + Reason(note.error()) + "): crashmail not run");
    return false;
  }
  std::vector<std::string> packets, outbound, temporary;
  std::vector<std::pair<std::string, std::string>> copies;   // copy in the folder, file it stands for
  bool dupes = false, stats = false;
  std::size_t exports = 0;
  for (const auto& [kind, value] : NoteLines(note.value())) {
    std::string::size_type space = value.find(' ');
    if (kind == "packet") packets.push_back(value);
    else if (kind == "temp") temporary.push_back(value);
    else if (kind == "outbound") outbound.push_back(value);
    else if (kind == "dupes") dupes = value == "1";
    else if (kind == "stats") stats = value == "1";
    else if ((kind == "copy" || kind == "export") && space != std::string::npos) {
      copies.emplace_back(kept + "/" + value.substr(0, space), value.substr(space + 1));
      if (kind == "export") ++exports;
    }
  }
  bool ok = RemoveUnnoted(settings.prefs.packetDirectory, packets, "the packet", AnyName);
  if (!RemoveUnnoted(settings.prefs.outbound, outbound, "the outbound file", IsOutboundWork)) ok = false;
  if (!RemoveUnnoted(settings.prefs.tempDirectory, temporary, "crashmail's temporary file", AnyName)) ok = false;
  for (const auto& [copy, file] : copies) {
    if (!host::ExactNameExists(file)) continue;   // purged since: not brought back
    host::Result<std::string> bytes = ReadWholeFile(copy, MaxNoteBytes);
    host::Status put = bytes.ok() ? WriteWhole(file, bytes.value()) : bytes.status();
    if (!put.ok()) {
      Problem(file + " cannot be put back as it was before the scan that did not end (" + Reason(put.error()) + ")");
      ok = false;
    }
  }
  if (!PutBackCopy(settings.prefs.dupeFile, kept + "/" + DupesNote, dupes, "crashmail's dupe file")) ok = false;
  if (!PutBackCopy(settings.prefs.statsFile, kept + "/" + StatsNote, stats, "crashmail's statistics file")) ok = false;
  if (!ok) {
    Problem("the scan that did not end could not be taken back: crashmail not run");
    return false;
  }
  std::string text = std::to_string(exports) + " export(s) of a scan that did not end put back unsent, to be packed again";
  Say(text);
  if (board != nullptr) LogLine(*board, text);
  return DropScanInput(settings);
}

bool KeepScanInput(const Settings& settings) {
  const std::string kept = ScanDirectory(settings);
  if (host::Status made = host::MakeDirectory(kept); !made.ok()) {
    Problem("the folder " + kept + " for the exports kept while crashmail scans cannot be made (" + Reason(made.error()) +
            "): crashmail not run");
    return false;
  }
  host::SyncDirectory(ParentOfPath(kept));
  std::string note;
  std::size_t count = 0;
  auto keep = [&](const char* kind, const std::string& file) {
    const std::string copy = std::to_string(count++);
    host::Result<std::string> bytes = ReadWholeFile(file, MaxNoteBytes);
    host::Status written = bytes.ok() ? WriteWhole(kept + "/" + copy, bytes.value()) : bytes.status();
    if (!written.ok()) {
      Problem(file + " cannot be kept in " + kept + " (" + Reason(written.error()) + "): crashmail not run");
      return false;
    }
    note += std::string(kind) + " " + copy + " " + file + "\n";
    return true;
  };
  for (const std::string& path : UnsentExports(settings)) {
    if (!keep("export", path)) return false;
  }
  if (!settings.prefs.packetDirectory.empty()) {
    for (const std::string& name : NamesIn(settings.prefs.packetDirectory)) note += "packet " + name + "\n";
  }
  if (!settings.prefs.tempDirectory.empty()) {
    for (const std::string& name : NamesIn(settings.prefs.tempDirectory)) note += "temp " + name + "\n";
  }
  if (!settings.prefs.outbound.empty()) {
    for (const std::string& name : NamesIn(settings.prefs.outbound)) {
      note += "outbound " + name + "\n";
      const std::string path = settings.prefs.outbound + "/" + name;
      host::Result<host::PlainFileFacts> facts = host::FactsOf(path);
      // a flow file crashmail may add to; packets there are left as they are
      if (facts.ok() && facts.value().size <= MaxFlowBytes && !keep("copy", path)) return false;
    }
  }
  bool dupes = !settings.prefs.dupeFile.empty() && host::ExactNameExists(settings.prefs.dupeFile);
  bool stats = !settings.prefs.statsFile.empty() && host::ExactNameExists(settings.prefs.statsFile);
  if (!KeepCopy(settings.prefs.dupeFile, kept + "/" + DupesNote, "crashmail's dupe file")) return false;
  if (!KeepCopy(settings.prefs.statsFile, kept + "/" + StatsNote, "crashmail's statistics file")) return false;
  note += std::string("dupes ") + (dupes ? "1" : "0") + "\nstats " + (stats ? "1" : "0") + "\n";
  if (host::Status written = WriteWhole(kept + "/" + ScanNote, note); !written.ok()) {
    Problem("the note " + kept + "/" + ScanNote + " cannot be written (" + Reason(written.error()) + "): crashmail not run");
    return false;
  }
  return true;
}

bool SyncScanOutput(const Settings& settings) {
  bool ok = SyncPackets(settings);
  if (!SyncOne(settings.prefs.statsFile, "crashmail's statistics file")) ok = false;
  // the Sent flags crashmail wrote into the exports it packed, from the note's list
  const std::string kept = ScanDirectory(settings);
  host::Result<std::string> note = ReadWholeFile(kept + "/" + ScanNote, MaxNoteBytes);
  if (!note.ok()) return ok;
  std::vector<std::string> directories;
  for (const auto& [kind, value] : NoteLines(note.value())) {
    std::string::size_type space = value.find(' ');
    if (kind != "export" || space == std::string::npos) continue;
    const std::string file = value.substr(space + 1);
    if (!SyncOne(file, "the packed export")) ok = false;
    if (std::find(directories.begin(), directories.end(), ParentOfPath(file)) == directories.end()) {
      directories.push_back(ParentOfPath(file));
    }
  }
  for (const std::string& directory : directories) host::SyncDirectory(directory);
  if (!settings.prefs.tempDirectory.empty()) host::SyncDirectory(settings.prefs.tempDirectory);
  return ok;
}

bool DropScanInput(const Settings& settings) {
  const std::string kept = ScanDirectory(settings);
  if (!host::ExactNameExists(kept)) return true;
  bool ok = true;
  // the note first: copies found without it are left over and go
  if (host::ExactNameExists(kept + "/" + ScanNote)) {
    host::Status removed = host::RemoveName(kept + "/" + ScanNote);
    if (!removed.ok()) {
      Problem("the note " + kept + "/" + ScanNote + " cannot be removed (" + Reason(removed.error()) + ")");
      return false;
    }
    host::SyncDirectory(kept);
  }
  bool removedAny = false;
  for (const std::string& name : NamesIn(kept)) {
    host::Status removed = host::RemoveName(kept + "/" + name);
    if (!removed.ok()) {
      Problem("the kept copy " + kept + "/" + name + " cannot be removed (" + Reason(removed.error()) + ")");
      ok = false;
    }
    removedAny = true;
  }
  if (removedAny) host::SyncDirectory(kept);
  return ok;
}

bool DropKeptPackets(const Settings& settings) {
  if (settings.prefs.inbound.empty()) return true;
  const std::string kept = KeptDirectory(settings);
  bool ok = true;
  for (const std::string& name : PacketsIn(kept)) {
    host::Status removed = host::RemoveName(kept + "/" + name);
    if (!removed.ok()) {
      Problem("the kept packet " + kept + "/" + name + " cannot be removed (" + Reason(removed.error()) + ")");
      ok = false;
    }
  }
  host::SyncDirectory(kept);
  // the notes only once no packet is left: a kept packet found without them would be tossed
  // onto what the toss wrote
  return ok && RemoveNotes(kept);
}

}  // namespace dcmail
