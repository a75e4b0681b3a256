// The purge pattern that ZEROUSER writes over a deleted account; the slot stays marked deleted.
#pragma once

#include "utilities/users/user_record.h"

namespace dvu {

// Sets the purged fields; every other byte (untouched stretches, characters behind the new
// string lengths) keeps its value.
void ApplyPurgePattern(UserRecord& user);

}  // namespace dvu
