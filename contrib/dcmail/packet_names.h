// crashmail names its packets by the clock (8 hexadecimal digits of the second and a count within
// its run), the same on every node: two nodes that send a hub packets made in the same second,
// of the same size, find the hub's binkd saying "already have" to the second one, and the sender
// takes it as delivered. So each new packet crashmail named in a flow file is given a name of
// this system's own: 4 digits from its address, 4 counted up from the clock, never a name in use.
// The new name is a second link first, then the flow file is replaced naming it, then the old
// name goes: a crash leaves the flow file naming one of two names of the same packet.
#pragma once

#include <set>
#include <string>

#include "contrib/dcmail/settings.h"

namespace dcmail {

// The packets of PACKETDIR not in before, renamed in the flow files of OUTBOUND that name them.
// A flow file whose link is in a session (its .bsy flag is there) is left as it is. False
// (reported) when a packet or flow file could not be renamed or rewritten.
bool NamePacketsApart(const Settings& settings, const std::set<std::string>& before);

}  // namespace dcmail
