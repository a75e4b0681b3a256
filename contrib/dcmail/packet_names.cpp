// New packets renamed apart from other nodes' packets, with their flow files rewritten.
#include "contrib/dcmail/packet_names.h"

#include <cstdint>
#include <vector>

#include "contrib/dcmail/report.h"
#include "contrib/dcmail/whole_file.h"
#include "platform/file.h"
#include "platform/outside_files.h"
#include "platform/replacement_batch.h"
#include "platform/wall_clock.h"

namespace dcmail {
namespace {

// Filled from the last digit backwards, so leading zeros stay: 42 gives "0000002a". The digits are
// lower case, as IsCrashmailPacketName expects them.
std::string Hex(std::uint32_t value) {
  static const char digits[] = "0123456789abcdef";
  std::string out(8, '0');
  for (int k = 7; k >= 0; --k, value >>= 4) out[static_cast<std::size_t>(k)] = digits[value & 15];
  return out;
}

// 16 bits of this system's address: different nodes of one hub get different ones.
std::uint32_t AddressBits(const std::string& aka) {
  std::uint32_t hash = 2166136261u;
  for (char c : aka) {
    // The domain is left out of the hash, so "2:250/12" and "2:250/12@fidonet" give the same bits.
    if (c == '@') break;
    hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  }
  // The upper half is folded into the lower one, so all 32 bits of the hash count in the 16 that
  // are kept.
  return (hash ^ (hash >> 16)) & 0xFFFFu;
}

bool IsCrashmailPacketName(const std::string& name) {
  if (name.size() != 12 || name.compare(8, 4, ".pkt") != 0) return false;
  // The dot at position 8 is the first character that is no hexadecimal digit only when all eight
  // before it are digits; upper-case digits are refused.
  return name.find_first_not_of("0123456789abcdef") == 8;
}

}  // namespace

// A directory that is not set or cannot be listed, or no new packet at all, counts as success: the
// packets then simply keep the names they have.
bool NamePacketsApart(const Settings& settings, const std::set<std::string>& before) {
  const std::string& packets = settings.prefs.packetDirectory;
  const std::string& outbound = settings.prefs.outbound;
  if (packets.empty() || outbound.empty()) return true;
  host::Result<std::vector<std::string>> now = host::RegularFileNames(packets);
  host::Result<std::vector<std::string>> flows = host::RegularFileNames(outbound);
  if (!now.ok() || !flows.ok()) return true;
  // Holds the names in PACKETDIR at the start and, further down, each name given out, so a new
  // name meets neither an old one nor one made earlier in this run.
  std::set<std::string> taken(now.value().begin(), now.value().end());
  std::vector<std::string> fresh;
  for (const std::string& name : now.value()) {
    if (before.count(name) == 0 && IsCrashmailPacketName(name)) fresh.push_back(name);
  }
  if (fresh.empty()) return true;

  bool ok = true;
  const std::uint32_t high = AddressBits(settings.prefs.aka) << 16;
  std::uint32_t low = static_cast<std::uint32_t>(host::SecondsSinceEpoch()) & 0xFFFFu;
  for (const std::string& flow : flows.value()) {
    if (flow.size() < 5 || flow.compare(flow.size() - 4, 4, ".flo") != 0) continue;
    const std::string flowPath = outbound + "/" + flow;
    host::Result<host::PlainFileFacts> busy = host::FactsOf(outbound + "/" + flow.substr(0, flow.size() - 4) + ".bsy");
    if (busy.ok() && busy.value().exists) continue;   // binkd is sending from it
    host::Result<std::string> text = ReadWholeFile(flowPath, MaxPrefsBytes);
    // An unreadable flow file is passed over without failing the run; it goes on naming its
    // packets by their old names.
    if (!text.ok()) continue;
    std::string rewritten;
    std::vector<std::string> oldPaths;
    std::size_t start = 0;
    const std::string& bytes = text.value();
    while (start < bytes.size()) {
      std::size_t end = bytes.find('\n', start);
      std::string line = bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
      start = end == std::string::npos ? bytes.size() : end + 1;
      std::string::size_type slash = line.find_last_of('/');
      std::string name = slash == std::string::npos ? std::string() : line.substr(slash + 1);
      if (!name.empty() && name.back() == '\r') name.pop_back();
      bool renamed = false;
      for (const std::string& packet : fresh) {
        // The leading flow-file marks (^, # or ~) are taken off and the whole path is compared, so
        // a packet of the same name in another directory is not mistaken for this one.
        std::string path = line.substr(line.find_first_not_of("^#~"));
        if (!path.empty() && path.back() == '\r') path.pop_back();
        if (name != packet || path != packets + "/" + packet) continue;
        std::string newName;
        // The mask keeps the counter out of the address half: with address bits 1a2b and low at
        // ffff, the names tried are 1a2bffff.pkt, then 1a2b0000.pkt. Names already taken are
        // stepped over.
        do newName = Hex(high | (low++ & 0xFFFFu)) + ".pkt"; while (taken.count(newName) != 0);
        host::Status linked = host::KeepSecondName(packets + "/" + packet, packets + "/" + newName);
        if (!linked.ok()) {
          Problem("crashmail's packet " + packets + "/" + packet + " cannot be given the name " + newName + " (" +
                  Reason(linked.error()) + ")");
          ok = false;
          // renamed is still false here, so the line is copied unchanged below and goes on naming
          // the old packet, which is still there.
          break;
        }
        taken.insert(newName);
        // The mark, the directory and a CR at the end are kept, only the name changes:
        // "^/out/0123abcd.pkt" becomes "^/out/1a2b0005.pkt".
        rewritten += line.substr(0, slash + 1) + newName + (line.back() == '\r' ? "\r" : "") + "\n";
        oldPaths.push_back(packets + "/" + packet);
        renamed = true;
        break;
      }
      if (!renamed) rewritten += line + (end == std::string::npos ? "" : "\n");
    }
    // Nothing in this flow file was renamed, so it is not replaced.
    if (oldPaths.empty()) continue;
    // The new names are synced before the flow file that relies on them is replaced; the other way
    // round, a power cut could leave it naming a packet that is not there.
    host::SyncDirectory(packets);
    host::Result<host::ReplacementFile> replacement = host::ReplacementFile::Begin(flowPath, host::NewName::AsGiven);
    host::Status written = replacement.ok() ? replacement.value().Write(rewritten) : replacement.status();
    if (written.ok()) written = replacement.value().Commit();
    if (!written.ok()) {
      Problem("crashmail's flow file " + flowPath + " cannot be rewritten with its packets' new names (" +
              Reason(written.error()) + ")");
      ok = false;
      continue;   // the old names stay in use; the new ones are extra links of the same files
    }
    // Old names go only after Commit, when the flow file no longer needs them. A failed removal is
    // ignored, since the flow file already names the new one.
    for (const std::string& old : oldPaths) (void)host::RemoveName(old);
    host::SyncDirectory(packets);
  }
  return ok;
}

}  // namespace dcmail
