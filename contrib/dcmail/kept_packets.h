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

// crashmail's SCAN marks the exports Sent in place and writes packets and flow files, syncing
// nothing. So the scan goes:
//  1. a scan found cut short (its note in the folder <prefs>.dcmail-scan) is taken back: the
//     files of PACKETDIR, OUTBOUND and TEMPDIR that were not there before it are removed, the
//     flow files, the exports it read, the dupe and statistics files put back from their copies;
//     then the note and the copies go;
//  2. the exports are made ready (prepare.h);
//  3. synced copies of the unsent exports, of the flow files of OUTBOUND, of the dupe and
//     statistics files, then the note of them and of the names in PACKETDIR, OUTBOUND and
//     TEMPDIR, are written into that folder;
//  4. crashmail scans;
//  5. its packets, flow files, the exports' new attributes, the dupe and statistics files are
//     synced;
//  6. the note is removed, then the copies.
// A message packed again after step 1 keeps its MSGID: the receiver's dupe check stores it once.
// Step 1; false (reported) when the scan cut short could not be taken back.
bool UndoCutScan(const Settings& settings, const Board* board);

// Step 3; false (reported) when something could not be kept: crashmail must not scan then.
bool KeepScanInput(const Settings& settings);

// Step 5.
bool SyncScanOutput(const Settings& settings);

// Step 6 (also when crashmail was not run at all).
bool DropScanInput(const Settings& settings);

// Step 4.
bool DropKeptPackets(const Settings& settings);

}  // namespace dcmail
