// Each message base (EMAIL and the bases of MBOARDS.DAT): the index against its .BRD file.
#pragma once

#include "dvcheck/board_files.h"
#include "dvcheck/findings.h"

namespace check {

void CheckMessageBases(const Board& board, Findings& findings);

}  // namespace check
