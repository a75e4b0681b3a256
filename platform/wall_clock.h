// The calendar clock as a count of seconds (UTC since 1970), for numbers that must keep growing
// from one run to the next.
#pragma once

#include <cstdint>

namespace host {

std::int64_t SecondsSinceEpoch();

}  // namespace host
