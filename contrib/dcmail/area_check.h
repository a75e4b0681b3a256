// The echomail boards against crashmail's areas: a board whose directory is no AREA of the prefs
// file gets no mail out (d_echo exports, nobody packs, PURGE would delete), and an AREA whose
// directory is no board's fills a folder that nothing imports or purges. Text in, text out: the
// callers read MBOARDS.DAT and the prefs and give each directory as a host path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dcmail {

struct BoardDirectory {
  int board = 0;             // its number in MBOARDS.DAT, from 1
  std::string name;          // its BoardName
  std::string directory;     // its MsgDirectory as a host path
};

struct AreaDirectory {
  std::string tag;
  std::string directory;     // as the AREA line spells it
};

struct UnlinkedBoard {
  BoardDirectory board;
  std::string caseOnlyTag;   // the tag of an AREA whose directory differs only in letter case, if any
};

struct AreaComparison {
  std::vector<UnlinkedBoard> boardsWithoutArea;
  std::vector<AreaDirectory> areasWithoutBoard;   // crashmail's own BAD and DEFAULT areas left out
};

// A directory as compared: "//" as "/", a trailing "/" or "/." dropped. Letter case counts, as
// it does for crashmail on Linux.
std::string ComparedDirectory(std::string_view directory);

// Each board is matched with the areas whose directory is the same; both lists keep their order.
AreaComparison CompareBoardsAndAreas(const std::vector<BoardDirectory>& boards, const std::vector<AreaDirectory>& areas);

}  // namespace dcmail
