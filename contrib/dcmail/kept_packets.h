// crashmail syncs nothing and deletes each packet once it has tossed it: after a power cut the
// packet can be gone while the messages it gave are not on the disk. So the toss goes:
//  1. each packet of crashmail's INBOUND gets a second name in INBOUND.dcmail-kept (beside INBOUND) (a hard link,
//     or a copy), its data and that directory synced;
//  2. crashmail tosses;
//  3. what crashmail wrote is synced: the new messages of every area and each area's directory,
//     the packets and flow files it made for other nodes, its dupe and statistics files;
//  4. the kept names are removed (and that directory synced).
// A kept packet found at the start (a run cut between 1 and 4) is put back into INBOUND and
// tossed again; crashmail's dupe check keeps each of its messages from being stored twice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contrib/dcmail/board.h"
#include "contrib/dcmail/settings.h"

namespace dcmail {

// Step 1, after the kept packets of a run cut short were put back. False (reported) when a
// packet could not be kept: crashmail must not toss then.
// before gets the highest message numbers of the areas (toss_end.h) as crashmail starts.
bool KeepInboundPackets(const Settings& settings, const Board* board, std::vector<std::int64_t>& before);

// Step 3: every new message above before (the highest numbers of the areas before the toss).
// False (reported) when something could not be synced.
bool SyncTossOutput(const Settings& settings, const std::vector<std::int64_t>& before);

// After crashmail's SCAN: its packets and flow files, and the dupe file.
bool SyncScanOutput(const Settings& settings);

// Step 4.
bool DropKeptPackets(const Settings& settings);

}  // namespace dcmail
