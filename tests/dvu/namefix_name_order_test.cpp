// The index order: unsigned bytes without case folding, a prefix first, equal names in record order.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "utilities/users/name_order.h"

namespace {

TEST(CompareNames_UnsignedBytesPrefixFirstNoCaseFolding, Table) {
  struct Case { std::string a, b; int sign; };
  const Case cases[] = {
      {"AB", "ABC", -1}, {"ABC", "AB", 1}, {"Zed", "adam", -1}, {"abc", "abc", 0},
      {"", "A", -1},     {"A\x80", "A~", 1},   // 0x80 is above 0x7E as an unsigned byte
  };
  for (const Case& c : cases) {
    const int r = dvu::CompareNames(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

// The board's own order is a bubble sort that only exchanges on a strictly greater name.
std::vector<dvu::UserIndexEntry> BubbleSorted(std::vector<dvu::UserIndexEntry> e) {
  const std::size_t n = e.size();
  for (std::size_t j = 1; j < n; ++j) {
    for (std::size_t i = n - 1; i >= j; --i) {
      if (dvu::CompareNames(e[i - 1].UserName.view(), e[i].UserName.view()) > 0) std::swap(e[i - 1], e[i]);
    }
  }
  return e;
}

TEST(SortIndexEntries_GivesTheSameIndexAsTheBubbleSort, ManyEqualAndPrefixNames) {
  std::mt19937 rng(7);
  const std::vector<std::string> parts = {"A", "a", "AB", "B", "b", "\xE9", " ", "Ann"};
  std::vector<dvu::UserIndexEntry> entries;
  for (std::uint16_t k = 1; k <= 600; ++k) {
    std::string name;
    for (int p = 0, n = static_cast<int>(rng() % 3); p <= n; ++p) name += parts[rng() % parts.size()];
    dvu::UserIndexEntry entry{};
    entry.UserName.assign(name);
    entry.RecordNumber = k;
    entries.push_back(entry);
  }
  const auto expected = BubbleSorted(entries);
  dvu::SortIndexEntries(entries);
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].UserName.view(), expected[i].UserName.view()) << i;
    EXPECT_EQ(entries[i].RecordNumber.get(), expected[i].RecordNumber.get()) << i;
  }
}

}  // namespace
