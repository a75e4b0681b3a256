// The calendar clock as seconds since 1970 (UTC), read from the C library so tools such as
// faketime set it.
#include "platform/wall_clock.h"

#include <ctime>

namespace host {

std::int64_t SecondsSinceEpoch() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace host
