// The toss side: crashmail ends the text of every message it tosses with a NUL, which d_echo's
// earlier releases stored as an empty last line; the messages new since the toss began lose it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contrib/dcmail/settings.h"

namespace dcmail {

// The highest N of the N.msg files (any case, leading zeros allowed) of each area, 0 for none
// and for a directory that cannot be searched.
std::vector<std::int64_t> HighestNumbers(const Settings& settings);

// The names of the N.msg files of each area above the numbers taken before the toss.
std::vector<std::vector<std::string>> NewMessageNames(const Settings& settings, const std::vector<std::int64_t>& before);

// Cuts the closing NUL of each message above the numbers taken before the toss. True when all
// could be cut; problems are reported.
bool EndTossedMessages(const Settings& settings, const std::vector<std::int64_t>& before);

}  // namespace dcmail
