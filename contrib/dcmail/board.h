// The board that runs dcmail as its mail processor, as far as dcmail needs it: its echomail
// boards with their directories (MBOARDS.DAT) and the log file of NETWORK.DAT. Found as d_echo
// finds them: DRAVELON.CFG in the directory DBBS names, else in the current directory.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "contrib/dcmail/area_check.h"

namespace dcmail {

struct Board {
  std::string config;                     // host path of DRAVELON.CFG
  std::string logFile;                    // the log of NETWORK.DAT as a DOS path; empty: none
  std::vector<BoardDirectory> echoBoards; // each directory as a host path (as DOS names it when not found)
};

// The board, or nothing when there is no DRAVELON.CFG (dcmail run by hand beside no board).
// A board whose files cannot be read is reported and also nothing; failed is set then.
std::optional<Board> LoadBoard(bool& failed);

// One line "= HH:MM:SS  dcmail: <text>" appended to the board's log (text as ShownText gives it);
// nothing without a log file. A failure to write it is reported.
void LogLine(const Board& board, const std::string& text);

}  // namespace dcmail
