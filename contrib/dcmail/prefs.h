// The crashmail prefs file as dcmail reads it: its *.msg areas, and whether MSG_HIGHWATER is set.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dcmail {

struct MessageArea {
  std::string tag;         // FIDO.CHAT
  std::string aka;         // 2:250/12, the address the area writes as
  std::string directory;   // host path of its *.msg files
};

struct Prefs {
  std::vector<MessageArea> areas;
  bool messageHighWater = false;   // a line MSG_HIGHWATER
};

// Lines "AREA <tag> <aka> MSG <directory>", words optionally in double quotes, keywords in any
// case; lines starting with ";" are comments.
Prefs ParsePrefs(std::string_view text);

}  // namespace dcmail
