// Each echomail board's stored message directory: there, its HI-WATER.MRK, its *.MSG files, the
// names strangers sent, half-written files; and the areas of crashmail's settings against them.
#pragma once

#include <string>
#include <vector>

#include "dvcheck/board_files.h"
#include "dvcheck/findings.h"

namespace check {

struct EchoArea {
  int boardNumber = 0;
  std::string boardName;
  std::string msgDirectory;   // as MBOARDS.DAT spells it
  std::string hostFolder;     // as it is found on the disk, no trailing slash
};

std::vector<EchoArea> CheckEchomailAreas(const Board& board, Findings& findings);

// When dcmail's settings are found (DCMAIL_SETTINGS, else dcmail.cfg in the board's home): each
// echomail board's folder an AREA of the crashmail prefs, spelled exactly, and each AREA a board.
void CheckCrashmailAreas(const std::vector<EchoArea>& areas, Findings& findings);

}  // namespace check
