// The comparison of board directories and AREA directories, by the text of their paths.
#include "contrib/dcmail/area_check.h"

#include <set>

#include "platform/ascii_case.h"

namespace dcmail {
namespace {

// Finds mismatches between echomail boards and AREA directories from path text alone, without
// touching the disk. Both sides pass through ComparedDirectory, and an exact lookup in sets then
// decides what is linked. Upper-cased text serves only to name a near miss and to recognise
// crashmail's own tags.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = host::UpperAscii(c);
  return out;
}

// crashmail's own areas: BAD takes what no area takes, DEFAULT* are the patterns of new areas.
bool IsCrashmailsOwn(std::string_view tag) {
  std::string upper = Upper(tag);
  return upper == "BAD" || upper.compare(0, 7, "DEFAULT") == 0;
}

}  // namespace

std::string ComparedDirectory(std::string_view directory) {
  std::string out;
  for (char c : directory) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  // One cut can expose another ending, so both are tried until neither fits: "/mail/x/./" becomes
  // "/mail/x/.", then "/mail/x". The size tests keep the root "/" from shrinking to nothing.
  for (;;) {
    if (out.size() > 2 && out.compare(out.size() - 2, 2, "/.") == 0) {
      out.resize(out.size() - 2);
    } else if (out.size() > 1 && out.back() == '/') {
      out.pop_back();
    } else {
      break;
    }
  }
  return out;
}

AreaComparison CompareBoardsAndAreas(const std::vector<BoardDirectory>& boards, const std::vector<AreaDirectory>& areas) {
  AreaComparison out;
  std::set<std::string> boardDirectories;
  for (const BoardDirectory& board : boards) boardDirectories.insert(ComparedDirectory(board.directory));
  std::set<std::string> areaDirectories;
  for (const AreaDirectory& area : areas) areaDirectories.insert(ComparedDirectory(area.directory));

  for (const BoardDirectory& board : boards) {
    std::string compared = ComparedDirectory(board.directory);
    if (areaDirectories.count(compared) != 0) continue;
    UnlinkedBoard unlinked{board, {}};
    for (const AreaDirectory& area : areas) {
      // An exact match was ruled out above, so equality here means that letter case alone differs;
      // the first such area in list order gives the tag.
      if (Upper(ComparedDirectory(area.directory)) == Upper(compared)) {
        unlinked.caseOnlyTag = area.tag;
        break;
      }
    }
    out.boardsWithoutArea.push_back(std::move(unlinked));
  }
  for (const AreaDirectory& area : areas) {
    if (IsCrashmailsOwn(area.tag)) continue;
    if (boardDirectories.count(ComparedDirectory(area.directory)) == 0) out.areasWithoutBoard.push_back(area);
  }
  return out;
}

}  // namespace dcmail
