// The twit filter: DE_TWIT.DAT, whose entries leave out tossed messages from or to listed people.
#pragma once

#include <cstdint>

#include "common/message_records.h"
#include "echomail/echo_records.h"

namespace echo {

// Loads DBBS + "\DE_TWIT.DAT"; when it cannot be opened, reports and logs it and clears DeleteTwits.
void LoadTwitFile();

// Whether an entry of the twit record matches the header's sender or recipient on board b.
bool TwitMatch(const TwitRecord& twits, const bbs::MessageHeader& header, std::int16_t board);

}  // namespace echo
