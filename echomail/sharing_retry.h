// d_echo's reports while another program holds a board's message base: the retry line and the abort.
#pragma once

#include "common/message_base.h"

namespace echo {

// The line "File sharing error.  Retrying: " i in colour 14 on the row below, rewritten in place
// and cleared after the last try (the cursor and colour then back where they were); when the
// conflict stays, "Unable to open board index, aborting..." or "Unable to open board file,
// aborting..." in colour 12 and the fatal open report, which ends the run.
bbs::ExclusiveOpen SharingRetryReports();

}  // namespace echo
