// dcmail's settings: found (DCMAIL_SETTINGS, else dcmail.cfg in the board's home), read, checked,
// and the crashmail prefs file they name read with them. Every problem is reported here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "contrib/dcmail/prefs.h"

namespace dcmail {

struct Settings {
  std::string file;                       // host path of dcmail.cfg
  std::string crashmail = "crashmail";    // CRASHMAIL
  std::string prefsFile;                  // PREFS
  std::string tearLine;                   // TEARLINE
  std::string origin;                     // ORIGIN
  std::string address;                    // ADDRESS, empty: the area's AKA
  std::vector<std::string> originAreas{"*"};   // ORIGIN_AREAS, split at blanks
  bool quiet = false;                     // QUIET=yes
  std::string serialFile;                 // SERIALS, by default dcmail.serial beside dcmail.cfg
  Prefs prefs;
};

// The settings and prefs, or nothing when something is wrong (reported on standard error).
std::optional<Settings> LoadSettings();

// The crashmail program as a host path, reported when it cannot be found.
std::optional<std::string> CrashmailProgram(const Settings& settings);

}  // namespace dcmail
