// The name ordering of the user index and the stable sort of its entries.
#include "utilities/users/name_order.h"

#include <algorithm>

namespace dvu {

int CompareNames(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

void SortIndexEntries(std::vector<UserIndexEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const UserIndexEntry& a, const UserIndexEntry& b) {
    return CompareNames(a.UserName.view(), b.UserName.view()) < 0;
  });
}

}  // namespace dvu
