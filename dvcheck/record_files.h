// The board's record files: each a whole number of records, USERS.IDX as NAMEFIX would write it
// from USERS.DAT, and each file listing's EntryCount against its size.
#pragma once

#include "dvcheck/board_files.h"
#include "dvcheck/findings.h"

namespace check {

void CheckRecordFiles(Findings& findings);
void CheckUserIndex(Findings& findings);
void CheckListings(const Board& board, Findings& findings);

}  // namespace check
