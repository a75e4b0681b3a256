// Finding, reading and checking dcmail.cfg and the crashmail prefs file it names.
#include "contrib/dcmail/settings.h"

#include "contrib/dcmail/report.h"
#include "contrib/dcmail/settings_file.h"
#include "contrib/dcmail/whole_file.h"
#include "platform/dos_path.h"
#include "platform/exact_names.h"
#include "platform/process.h"
#include "platform/program_run.h"

namespace dcmail {
namespace {

// DCMAIL_SETTINGS is used as it stands, while DBBS goes through ToHostPath first. An empty
// variable counts as not set. Whether the file can be read is left to LoadSettings.
std::optional<std::string> SettingsPath() {
  std::string named = host::Environment("DCMAIL_SETTINGS");
  if (!named.empty()) return named;
  std::string dbbs = host::Environment("DBBS");
  if (dbbs.empty()) {
    Problem("no settings: set DCMAIL_SETTINGS, or DBBS for dcmail.cfg in the board's home");
    return std::nullopt;
  }
  host::Result<std::string> home = host::ToHostPath(dbbs);
  if (!home.ok()) {
    Problem("no settings: the board's home DBBS=" + dbbs + " is no host directory (" + Reason(home.error()) + ")");
    return std::nullopt;
  }
  std::string base = home.value();
  if (base.empty() || base.back() != '/') base += '/';
  // The upper-case name is taken only when the lower-case one is absent. With neither there the
  // lower-case path is returned, and the failed read in LoadSettings then names it.
  if (!host::ExactNameExists(base + "dcmail.cfg") && host::ExactNameExists(base + "DCMAIL.CFG")) return base + "DCMAIL.CFG";
  return base + "dcmail.cfg";
}

// "/etc/dcmail.cfg" gives "/etc", "dcmail.cfg" gives ".". For "/dcmail.cfg" the slash is at index
// 0, where substr would give an empty string, so "/" is returned outright.
std::string DirectoryOf(const std::string& path) {
  std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A run of blanks separates once and text of nothing but blanks gives no words: " NET  LOCAL "
// gives "NET" and "LOCAL".
std::vector<std::string> BlankSeparated(const std::string& text) {
  std::vector<std::string> words;
  std::string::size_type i = 0;
  while ((i = text.find_first_not_of(" \t", i)) != std::string::npos) {
    std::string::size_type end = text.find_first_of(" \t", i);
    words.push_back(text.substr(i, end == std::string::npos ? std::string::npos : end - i));
    // After the last word this is npos, and a search from npos finds nothing, which ends the loop.
    i = end;
  }
  return words;
}

}  // namespace

// Works in a fixed order: find the file, parse it, fill in defaults, check the values, and only
// then read the prefs file that PREFS names. The first problem is reported and ends the load, so a
// caller gets complete settings or none.
std::optional<Settings> LoadSettings() {
  std::optional<std::string> path = SettingsPath();
  if (!path) return std::nullopt;
  Settings settings;
  settings.file = *path;
  host::Result<std::string> text = ReadWholeFile(*path, MaxSettingsBytes);
  if (!text.ok()) {
    Problem("settings file " + *path + " cannot be read (" + Reason(text.error()) + ")");
    return std::nullopt;
  }
  SettingsText parsed = ParseSettingsText(text.value());
  // Lines are counted from 1, so 0 is free to mean no error.
  if (parsed.badLine != 0) {
    Problem("settings file " + *path + " has an error in line " + std::to_string(parsed.badLine) + ": " + parsed.why);
    return std::nullopt;
  }
  // A name the file does not set leaves its default alone, but an empty assignment such as
  // CRASHMAIL= overwrites it. Names not asked for below are ignored without a report.
  auto value = [&](const char* name, std::string& into) {
    auto found = parsed.values.find(name);
    if (found != parsed.values.end()) into = found->second;
  };
  // The "*" repeats the default in Settings because originAreas is always replaced by the split of
  // this string.
  std::string quiet, areas = "*";
  value("CRASHMAIL", settings.crashmail);
  value("PREFS", settings.prefsFile);
  value("TEARLINE", settings.tearLine);
  value("ORIGIN", settings.origin);
  value("ADDRESS", settings.address);
  value("ORIGIN_AREAS", areas);
  value("QUIET", quiet);
  value("SERIALS", settings.serialFile);
  settings.originAreas = BlankSeparated(areas);
  // Only the exact word yes counts; "YES" or "1" leaves quiet off.
  settings.quiet = quiet == "yes";
  if (settings.serialFile.empty()) settings.serialFile = DirectoryOf(*path) + "/dcmail.serial";

  if (settings.prefsFile.empty()) {
    Problem("PREFS (the crashmail prefs file) is not set in " + *path);
    return std::nullopt;
  }
  // An empty tear line passes. Only the first three characters are compared, so "--- x" is
  // accepted and "--" is not.
  if (!settings.tearLine.empty() && settings.tearLine.compare(0, 3, "---") != 0) {
    Problem("TEARLINE must begin with ---: " + settings.tearLine + " (in " + *path + ")");
    return std::nullopt;
  }
  // CR ends a line in a stored message, so one inside these values would split the line in two.
  // ParseLine lets a CR through inside quotes, which is why it is looked for here.
  if ((settings.tearLine + settings.origin + settings.address).find('\r') != std::string::npos) {
    Problem("TEARLINE, ORIGIN and ADDRESS cannot hold a CR (in " + *path + ")");
    return std::nullopt;
  }
  host::Result<std::string> prefs = ReadWholeFile(settings.prefsFile, MaxPrefsBytes);
  if (!prefs.ok()) {
    Problem("crashmail prefs file " + settings.prefsFile + " cannot be read (" + Reason(prefs.error()) + ")");
    return std::nullopt;
  }
  settings.prefs = ParsePrefs(prefs.value());
  // With MSG_HIGHWATER crashmail keeps its own mark in 1.msg and exports only above it, while
  // d_echo's PURGE starts every area again at 2.msg: exports would stay behind unsent.
  if (settings.prefs.messageHighWater) {
    Problem("MSG_HIGHWATER is set in " + settings.prefsFile + ": remove it, d_echo keeps the areas' marks");
    return std::nullopt;
  }
  return settings;
}

std::optional<std::string> CrashmailProgram(const Settings& settings) {
  host::Result<std::string> program = host::FindProgram(settings.crashmail);
  if (!program.ok()) {
    Problem("crashmail program " + settings.crashmail + " not found (CRASHMAIL in " + settings.file +
            ", PATH=" + host::Environment("PATH") + ")");
    return std::nullopt;
  }
  return program.value();
}

}  // namespace dcmail
