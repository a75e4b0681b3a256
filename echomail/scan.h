// SCAN: unsent messages of the echomail boards written out as stored message files.
#pragma once

namespace echo {

void Scan();

}  // namespace echo
