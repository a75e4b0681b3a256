// The kept packets of the toss and the syncs that crashmail leaves out.
#include "contrib/dcmail/kept_packets.h"

#include <algorithm>

#include "contrib/dcmail/area_check.h"
#include "contrib/dcmail/report.h"
#include "contrib/dcmail/toss_end.h"
#include "platform/outside_files.h"
#include "platform/replacement_batch.h"

namespace dcmail {
namespace {

// Beside INBOUND, on its file system (a hard link is one more name, no copy), out of its listing.
std::string KeptDirectory(const Settings& settings) { return ComparedDirectory(settings.prefs.inbound) + ".dcmail-kept"; }

std::vector<std::string> NamesIn(const std::string& directory) {
  host::Result<std::vector<std::string>> found = host::RegularFileNames(directory);
  if (!found.ok()) return {};
  std::vector<std::string> names = std::move(found.value());
  std::sort(names.begin(), names.end());
  return names;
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

std::string ParentOf(const std::string& path) {
  std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The packets crashmail made for other nodes and the flow files that name them, its dupe file.
bool SyncPackets(const Settings& settings) {
  bool ok = SyncAllIn(settings.prefs.packetDirectory, "crashmail's packet");
  if (!SyncAllIn(settings.prefs.outbound, "crashmail's flow file")) ok = false;
  if (!SyncOne(settings.prefs.dupeFile, "crashmail's dupe file")) ok = false;
  if (!settings.prefs.dupeFile.empty()) host::SyncDirectory(ParentOf(settings.prefs.dupeFile));
  return ok;
}

}  // namespace

bool KeepInboundPackets(const Settings& settings, const Board* board) {
  if (settings.prefs.inbound.empty()) return true;   // crashmail itself reports a missing INBOUND
  const std::string kept = KeptDirectory(settings);
  const std::string& inbound = settings.prefs.inbound;
  if (host::Status made = host::MakeDirectory(kept); !made.ok()) {
    Problem("the folder " + kept + " for the packets kept while crashmail tosses cannot be made (" +
            Reason(made.error()) + "): crashmail not run");
    return false;
  }
  // the packets of a run cut short: back where crashmail finds them
  std::size_t back = 0;
  bool ok = true;
  for (const std::string& name : NamesIn(kept)) {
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
  for (const std::string& name : NamesIn(inbound)) {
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

bool SyncScanOutput(const Settings& settings) { return SyncPackets(settings); }

bool DropKeptPackets(const Settings& settings) {
  if (settings.prefs.inbound.empty()) return true;
  const std::string kept = KeptDirectory(settings);
  bool ok = true;
  for (const std::string& name : NamesIn(kept)) {
    host::Status removed = host::RemoveName(kept + "/" + name);
    if (!removed.ok()) {
      Problem("the kept packet " + kept + "/" + name + " cannot be removed (" + Reason(removed.error()) + ")");
      ok = false;
    }
  }
  host::SyncDirectory(kept);
  return ok;
}

}  // namespace dcmail
