// The scan side: every message d_echo exported into the prefs' areas made ready for crashmail's
// SCAN (MSGID, end of text, tear and origin lines) and renamed N.msg, the name crashmail packs.
#pragma once

#include "contrib/dcmail/settings.h"

namespace dcmail {

// True when every export was made ready; problems are reported one a line.
bool PrepareExports(const Settings& settings);

}  // namespace dcmail
