// The board's setup: DRAVELON.CFG found as the programs find it, the folders it names, the data
// files d_echo starts from, NETWORK.DAT's processor commands, and the busy and run flags.
#pragma once

#include <optional>
#include <string>

#include "dvcheck/board_files.h"
#include "dvcheck/findings.h"

namespace check {

// DRAVELON.CFG read; nothing (with the reason in `why`) when there is no board to check at all.
std::optional<Board> LoadBoard(std::string& why);

// The folders of DRAVELON.CFG, MBOARDS.DAT and NETWORK.DAT read into the board, the processor
// commands and the log's folder, the flags. Data-file records are checked in record_files.
void CheckSetup(Board& board, Findings& findings);

// DataPath, TextPath, MessagePath as host folders (empty when they cannot be used).
struct BoardFolders {
  std::string data, text, messages;
};
const BoardFolders& Folders();

}  // namespace check
