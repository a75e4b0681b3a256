// The crashmail prefs file as dcmail reads it: its *.msg areas, the files and directories it
// writes, and whether MSG_HIGHWATER is set. The file holds strangers' text (crashmail adds the
// tags of unknown areas that packets name): every byte is kept as it is, for display mapped.
#pragma once

#include <cstdint>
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
  std::vector<MessageArea> areas;          // AREA lines of type MSG
  std::vector<std::string> otherAreas;     // AREA lines of other types or none (crashmail's additions)
  bool messageHighWater = false;   // a line MSG_HIGHWATER
  std::string inbound;             // INBOUND: packets to toss
  std::string outbound;            // OUTBOUND: flow files
  std::string packetDirectory;     // PACKETDIR: packets made
  std::string tempDirectory;       // TEMPDIR: packets while crashmail writes them
  std::string dupeFile;            // DUPEFILE
  std::int64_t dupeBuffer = 0;     // its number of messages
  std::string statsFile;           // STATSFILE
  std::string aka;                 // the first AKA: this system's address
};

// Lines "AREA <tag> <aka> MSG <directory>", words optionally in double quotes, keywords in any
// case; lines starting with ";" are comments.
Prefs ParsePrefs(std::string_view text);

}  // namespace dcmail
