// dcmail's settings found as dcmail finds them, crashmail's prefs read with them, and each
// echomail board's folder matched to an AREA by its exact host spelling.
#include <optional>

#include "contrib/dcmail/prefs.h"
#include "contrib/dcmail/settings_file.h"
#include "dvcheck/echomail_areas.h"
#include "platform/ascii_case.h"
#include "platform/dos_path.h"
#include "platform/exact_names.h"
#include "platform/process.h"
#include "platform/program_run.h"

namespace check {
namespace {

// Finds dcmail's settings, reads the crashmail prefs they name and compares the prefs' AREA
// directories with the board folders handed in. SettingsPath decides whether there is anything to
// check; each file is then needed to reach the next one, so a file that cannot be read ends the
// check with one finding. The folder comparison runs both ways: each board looks for its AREA and
// marks it in areaUsed, and what stays unmarked is warned about afterwards.
constexpr std::size_t SettingsLimit = 1 << 20;

// Where dcmail reads its settings; nothing when dcmail is not set up for this board.
std::optional<std::string> SettingsPath() {
  // The variable wins over the board's home and is returned untested, so a wrong path becomes a
  // finding in CheckCrashmailAreas instead of looking like a board without dcmail.
  const std::string named = host::Environment("DCMAIL_SETTINGS");
  if (!named.empty()) return named;
  const std::string dbbs = host::Environment("DBBS");
  if (dbbs.empty()) return std::nullopt;
  // A DBBS of C:\BBS needs DRAVELON_DRIVE_C to be set; with the drive unmapped the board counts as
  // one without dcmail, and no finding is made here.
  if (dbbs.size() >= 2 && dbbs[1] == ':' &&
      host::Environment(std::string("DRAVELON_DRIVE_") + host::UpperAscii(dbbs[0])).empty()) {
    return std::nullopt;
  }
  host::Result<std::string> home = host::ToHostPath(dbbs);
  if (!home.ok()) return std::nullopt;
  std::string base = home.value();
  if (base.empty() || base.back() != '/') base += '/';
  // The two spellings are separate files on a case-sensitive host. The lower-case one is preferred
  // when both exist, and any other mix of case is not looked for.
  if (!host::ExactNameExists(base + "dcmail.cfg") && host::ExactNameExists(base + "DCMAIL.CFG")) return base + "DCMAIL.CFG";
  if (!host::ExactNameExists(base + "dcmail.cfg")) return std::nullopt;
  return base + "dcmail.cfg";
}

// Makes two spellings of one folder compare equal: /srv//mail/ becomes /srv/mail. A lone / is
// kept, and case is left alone because the caller must tell it apart.
std::string Normalised(std::string path) {
  std::string out;
  for (char c : path) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (host::UpperAscii(a[i]) != host::UpperAscii(b[i])) return false;
  }
  return true;
}

}  // namespace

void CheckCrashmailAreas(const std::vector<EchoArea>& areas, Findings& findings) {
  std::optional<std::string> settingsPath = SettingsPath();
  if (!settingsPath) return;
  findings.Checked("dcmail settings file", "dcmail settings files");
  const host::Inspection found = host::Inspect(*settingsPath);
  // A dcmail.cfg from the board's home was already seen to exist, so in practice this is a path
  // out of DCMAIL_SETTINGS, the name the finding gives.
  if (found.kind == host::EntryKind::Missing) {
    findings.Error("DCMAIL_SETTINGS", *settingsPath, "dcmail's settings file is not there",
                   "write it (see dcmail(1)) or correct DCMAIL_SETTINGS; every dcmail toss and scan fails");
    return;
  }
  host::Result<std::string> text = host::ReadQuietly(*settingsPath, SettingsLimit);
  if (!text.ok()) {
    findings.Error("dcmail.cfg", *settingsPath, "cannot be read (DOS error " + std::to_string(text.error()) + ")",
                   "give the running user read permission; every dcmail run fails");
    return;
  }
  dcmail::SettingsText settings = dcmail::ParseSettingsText(text.value());
  // badLine 0 stands for no bad line; otherwise the values are not used at all, as dcmail does not
  // run with such a file either.
  if (settings.badLine != 0) {
    findings.Error("dcmail.cfg", *settingsPath, "line " + std::to_string(settings.badLine) + ": " + settings.why,
                   "write the line as NAME=value; every dcmail run stops at it");
    return;
  }
  // The fallback serves only a name that is absent; a name set to nothing gives the empty string.
  auto value = [&](const char* name, std::string fallback) {
    auto it = settings.values.find(name);
    return it == settings.values.end() ? fallback : it->second;
  };
  const std::string crashmail = value("CRASHMAIL", "crashmail");
  // This finding and the two after it do not end the check, so one run can report them together
  // with faults in the prefs.
  if (!host::FindProgram(crashmail).ok()) {
    findings.Error("dcmail.cfg", *settingsPath, "CRASHMAIL=" + crashmail + " is not found on PATH",
                   "install crashmail (apt install crashmail) or set CRASHMAIL to its path; dcmail toss and scan fail");
  }
  const std::string tearLine = value("TEARLINE", "");
  // compare takes at most the first three characters, so a tear line of -- is shorter than --- and
  // fails too.
  if (!tearLine.empty() && tearLine.compare(0, 3, "---") != 0) {
    findings.Error("dcmail.cfg", *settingsPath, "TEARLINE does not begin with ---: " + tearLine,
                   "begin it with ---; dcmail refuses to run with it");
  }
  // Joining the three values lets one search cover them; the finding therefore cannot say which
  // one holds the CR.
  if ((tearLine + value("ORIGIN", "") + value("ADDRESS", "")).find('\r') != std::string::npos) {
    findings.Error("dcmail.cfg", *settingsPath, "TEARLINE, ORIGIN or ADDRESS holds a CR",
                   "write the value on one line without a CR; dcmail refuses to run with it");
  }
  const std::string prefsFile = value("PREFS", "");
  if (prefsFile.empty()) {
    findings.Error("dcmail.cfg", *settingsPath, "PREFS, the crashmail prefs file, is not set",
                   "set PREFS to crashmail's prefs file; every dcmail run fails");
    return;
  }
  host::Result<std::string> prefsText = host::ReadQuietly(prefsFile, SettingsLimit);
  if (!prefsText.ok()) {
    findings.Error("PREFS", prefsFile, "crashmail's prefs file cannot be read (DOS error " + std::to_string(prefsText.error()) + ")",
                   "correct PREFS in " + *settingsPath + "; every dcmail run fails");
    return;
  }
  const dcmail::Prefs prefs = dcmail::ParsePrefs(prefsText.value());
  if (prefs.messageHighWater) {
    findings.Error("PREFS", prefsFile, "MSG_HIGHWATER is set: crashmail keeps a mark of its own that d_echo's PURGE undoes",
                   "remove the MSG_HIGHWATER line; dcmail refuses to run with it");
  }

  std::vector<bool> areaUsed(prefs.areas.size(), false);
  for (const EchoArea& area : areas) {
    const std::string folder = Normalised(area.hostFolder);
    // -1 means no match. Both kinds are gathered over the whole list, as an exact match may come
    // after one that differs in case, and the exact one must win.
    int exact = -1, caseOnly = -1;
    for (std::size_t i = 0; i < prefs.areas.size(); ++i) {
      const std::string directory = Normalised(prefs.areas[i].directory);
      if (directory == folder) exact = static_cast<int>(i);
      else if (caseOnly < 0 && SameIgnoringCase(directory, folder)) caseOnly = static_cast<int>(i);
    }
    const std::string board = "board " + std::to_string(area.boardNumber) + " (" + area.boardName + ")";
    if (exact >= 0) {
      areaUsed[static_cast<std::size_t>(exact)] = true;
      continue;
    }
    if (caseOnly >= 0) {
      const dcmail::MessageArea& other = prefs.areas[static_cast<std::size_t>(caseOnly)];
      // Marked although the spelling is wrong, so that the last loop does not warn about the same
      // AREA as belonging to no board.
      areaUsed[static_cast<std::size_t>(caseOnly)] = true;
      findings.Error("PREFS", prefsFile,
                     "AREA " + other.tag + " names " + other.directory + ", but " + board + " keeps its mail in " + folder +
                         ": the spelling differs in case, and crashmail's folder is another one",
                     "write the AREA's folder as " + folder + "; until then crashmail never packs what d_echo SCAN exports "
                     "and d_echo never sees what crashmail tosses");
      continue;
    }
    findings.Error("PREFS", prefsFile, board + "'s folder " + folder + " is no AREA of crashmail's prefs",
                   "add an AREA line for it (AREA <tag> <aka> MSG " + folder + "); its exported mail is never packed");
  }
  for (std::size_t i = 0; i < prefs.areas.size(); ++i) {
    // crashmail's own areas for mail it cannot place are no board's.
    if (areaUsed[i] || SameIgnoringCase(prefs.areas[i].tag, "BAD") || SameIgnoringCase(prefs.areas[i].tag, "DEFAULT")) continue;
    findings.Warning("PREFS", prefsFile,
                     "AREA " + prefs.areas[i].tag + " (" + prefs.areas[i].directory + ") is the folder of no echomail board",
                     "add the board in MBOARDS.DAT with this MsgDirectory, or remove the AREA; what crashmail tosses there is never read");
  }
}

}  // namespace check
