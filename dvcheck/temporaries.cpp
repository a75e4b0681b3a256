// Stale temporaries: found by name, their writer's process looked for, nothing removed.
#include "dvcheck/temporaries.h"

#include "dvcheck/board_files.h"

namespace check {
namespace {

// Turns a folder's listing into warnings about leftover files. CheckTemporaries lists the folder
// and passes the entries to CheckTemporaryNames, which has TemporaryOwner parse each name. A
// parsed process id is then checked against the running processes, while the fixed name below is
// matched whole. No file is opened, so names alone decide.
constexpr const char* PartialStoredMessage = "00000000.$$$";

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

long TemporaryOwner(std::string_view entry, std::string* target) {
  constexpr std::string_view suffix = ".new";
  // The shortest name that fits has eight characters, such as ".A.7.new".
  if (entry.size() < 1 + 1 + 1 + 1 + suffix.size() || entry[0] != '.') return 0;
  if (entry.substr(entry.size() - suffix.size()) != suffix) return 0;
  std::string_view rest = entry.substr(1, entry.size() - 1 - suffix.size());   // NAME.<pid>[-n]
  // The last dot splits, since NAME may hold dots: ".MBOARDS.DAT.412-2.new" gives target
  // "MBOARDS.DAT" and process 412.
  const std::string_view::size_type dot = rest.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return 0;
  std::string_view middle = rest.substr(dot + 1);
  std::string_view number = middle.substr(0, middle.find('-'));
  // Nine digits at most keep std::stol within a 32-bit long.
  if (!AllDigits(number) || number.size() > 9) return 0;
  // A dash must be followed by digits: "412-" is refused because AllDigits rejects empty text.
  if (number.size() < middle.size() && !AllDigits(middle.substr(number.size() + 1))) return 0;
  if (target) *target = std::string(rest.substr(0, dot));
  return std::stol(std::string(number));
}

void CheckTemporaryNames(Findings& findings, const std::string& folder, const std::vector<host::ListedEntry>& entries) {
  for (const host::ListedEntry& entry : entries) {
    std::string target;
    const long owner = TemporaryOwner(entry.name, &target);
    // A running owner may still be writing its file, so that entry is passed over.
    if (owner > 0 && !host::ProcessRuns(owner)) {
      findings.Warning(target, JoinHost(folder, entry.name),
                       "a half-written replacement of " + target + " left by process " + std::to_string(owner) +
                           ", which no longer runs (a kill or a power cut)",
                       "remove it; the next run that rewrites " + target + " removes it too. " + target + " itself is the old, whole file");
    }
    // This name carries no process id, so it is reported without a process check.
    if (entry.name == PartialStoredMessage) {
      findings.Warning(PartialStoredMessage, JoinHost(folder, entry.name),
                       "a stored message that d_echo's scan was writing when it was cut short",
                       "remove it: the scan exports that message again, the mail processor must not pack this one");
    }
  }
}

void CheckTemporaries(Findings& findings, const std::string& folder) {
  host::Result<std::vector<host::ListedEntry>> entries = host::ListQuietly(folder, nullptr);
  // A folder that cannot be listed adds no finding here.
  if (entries.ok()) CheckTemporaryNames(findings, folder, entries.value());
}

}  // namespace check
