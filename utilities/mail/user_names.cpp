// Reading the user name index into a set, a block of entries at a time.
#include "utilities/mail/user_names.h"

#include <algorithm>
#include <vector>

#include "platform/failure.h"
#include "utilities/users/user_index_entry.h"

namespace dvu {

void UserNameSet::Load(host::RecordFile& index) {
  constexpr std::int64_t BlockEntries = 1024;
  const std::int64_t count = host::Check(index.RecordCount());
  names_.clear();
  if (count > 1) names_.reserve(static_cast<std::size_t>(count - 1));
  std::vector<UserIndexEntry> block(BlockEntries);
  for (std::int64_t first = 1; first < count; first += BlockEntries) {
    const std::int64_t n = std::min(BlockEntries, count - first);
    host::Check(index.ReadRecords(first, block.data(), static_cast<std::size_t>(n)));
    for (std::int64_t k = 0; k < n; ++k) names_.emplace(block[static_cast<std::size_t>(k)].UserName.view());
  }
}

}  // namespace dvu
