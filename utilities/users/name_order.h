// The name ordering of the user index: unsigned bytes, no case folding, a prefix first.
#pragma once

#include <string_view>
#include <vector>

#include "utilities/users/user_index_entry.h"

namespace dvu {

// Negative, 0 or positive as a sorts before, with or after b.
int CompareNames(std::string_view a, std::string_view b);

// Ascending by name; entries with equal names keep their order (ascending record number).
void SortIndexEntries(std::vector<UserIndexEntry>& entries);

}  // namespace dvu
