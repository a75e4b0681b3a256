// The listing sorter's keys, classification, reversal, front insertion and the iterative quicksort.
#include "utilities/filesort/listing_sort.h"

#include <algorithm>
#include <utility>

namespace dvu {

std::optional<SortKey> SortKeyFromLetter(char letter) {
  switch (letter) {
    case 'B': return SortKey::Description;
    case 'D': return SortKey::Date;
    case 'E': return SortKey::Extension;
    case 'F': return SortKey::FilePoints;
    case 'N': return SortKey::Name;
    case 'O': return SortKey::Uploader;
    case 'S': return SortKey::Blocks;
    case 'T': return SortKey::Downloads;
    default: return std::nullopt;
  }
}

std::optional<SortOrder> SortOrderFromLetter(char letter) {
  if (letter == 'A') return SortOrder::Ascending;
  if (letter == 'D') return SortOrder::Descending;
  return std::nullopt;
}

bool IsTextKey(SortKey key) {
  return key == SortKey::Description || key == SortKey::Extension || key == SortKey::Name;
}

std::string_view TextKey(const ListingEntry& entry, SortKey key) {
  if (key == SortKey::Description) return entry.Description.view();
  std::string_view name = entry.FileName.view();
  if (key == SortKey::Extension) return name.size() < 10 ? std::string_view{} : name.substr(9);
  return name;
}

std::int16_t NumberKey(const ListingEntry& entry, SortKey key) {
  switch (key) {
    case SortKey::Date: return entry.FileDate;
    case SortKey::FilePoints: return entry.FilePoints;
    case SortKey::Uploader: return entry.Uploader;
    case SortKey::Blocks: return entry.SizeBlocks;
    case SortKey::Downloads: return entry.DownloadCount;
    default: return 0;
  }
}

ListingOrder::ListingOrder(const std::vector<ListingEntry>& entries, SortKey key, SortOrder order)
    : count_(static_cast<int>(entries.size())),
      textKey_(IsTextKey(key)),
      direction_(order == SortOrder::Ascending ? 1 : -1),
      positions_(entries.size() + 1, 0) {
  for (std::size_t i = 0; i < entries.size(); ++i) positions_[i + 1] = static_cast<std::int32_t>(i);
  if (textKey_) {
    textKeys_.reserve(entries.size());
    for (const ListingEntry& entry : entries) textKeys_.push_back(TextKey(entry, key));
  } else {
    numberKeys_.reserve(entries.size());
    for (const ListingEntry& entry : entries) numberKeys_.push_back(NumberKey(entry, key));
  }
}

int ListingOrder::Compare(int a, int b) const {
  std::size_t ia = static_cast<std::size_t>(positions_[static_cast<std::size_t>(a)]);
  std::size_t ib = static_cast<std::size_t>(positions_[static_cast<std::size_t>(b)]);
  int sign = 0;
  if (textKey_) {
    // Bytes as unsigned values; a text that is the start of the other comes first.
    int c = textKeys_[ia].compare(textKeys_[ib]);
    sign = (c > 0) - (c < 0);
  } else {
    sign = (numberKeys_[ia] > numberKeys_[ib]) - (numberKeys_[ia] < numberKeys_[ib]);
  }
  return sign * direction_;
}

void ListingOrder::Exchange(int a, int b) {
  std::swap(positions_[static_cast<std::size_t>(a)], positions_[static_cast<std::size_t>(b)]);
}

Classification ListingOrder::Classify() const {
  bool inOrder = true;
  bool reversed = true;
  for (int k = 1; k < count_; ++k) {
    int c = Compare(k, k + 1);
    if (c < 0) reversed = false;
    if (c > 0) inOrder = false;
  }
  if (inOrder) return {ListingClass::InOrder, 0};
  if (reversed) return {ListingClass::Reversal, 0};
  int last = count_ - 1;
  while (last >= 1 && !After(last, last + 1)) --last;
  // P / n under 15 %: the few entries in front are inserted into the ordered rest.
  if (20 * static_cast<long>(last) < 3 * static_cast<long>(count_)) return {ListingClass::FrontInsertion, last};
  return {ListingClass::FullSort, last};
}

void ListingOrder::Reverse() {
  for (int k = 1; k <= count_ / 2; ++k) Exchange(k, count_ + 1 - k);
}

void ListingOrder::FrontInsert(int lastOutOfOrder) {
  for (int t = 0; t < lastOutOfOrder; ++t) {
    int start = lastOutOfOrder + 1 - t;   // entries start..n are in order
    // The first j of the run for which entry 1 does not belong after entry j. The run is in
    // order, so "entry 1 after entry j" holds for a leading part of it and then no more.
    int low = start;
    int high = count_ + 1;
    while (low < high) {
      int middle = low + (high - low) / 2;
      if (After(1, middle)) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    int j = low;
    // Entries 2 to j - 1 move down by one; entry 1 goes into position j - 1.
    auto first = positions_.begin() + 1;
    std::rotate(first, first + 1, positions_.begin() + j);
  }
}

int ListingOrder::Partition(int left, int right) {
  // The pivot starts at left and moves; pivotAtI tells where it stands.
  int i = left;
  int j = right;
  bool pivotAtI = true;
  for (;;) {
    if (pivotAtI) {
      if (After(i, j)) {
        Exchange(i, j);
        pivotAtI = false;
        ++i;
      } else {
        --j;
      }
    } else {
      if (Before(j, i)) {
        Exchange(j, i);
        pivotAtI = true;
        --j;
      } else {
        ++i;
      }
    }
    if (j <= i) return i;
  }
}

void ListingOrder::InsertionSort(int left, int right) {
  for (int i = left + 1; i <= right; ++i) {
    for (int t = i - 1; t >= left; --t) {
      if (After(t, t + 1)) Exchange(t, t + 1);
    }
  }
}

void ListingOrder::FullSort() {
  std::vector<std::pair<int, int>> pending;
  int left = 1;
  int right = count_;
  for (;;) {
    while (right - left >= 9) {
      int m = Partition(left, right);
      // The larger part waits on the stack; the smaller one is sorted next.
      if (m - left >= right - m - 1) {
        pending.emplace_back(left, m);
        left = m + 1;
      } else {
        pending.emplace_back(m + 1, right);
        right = m;
      }
    }
    if (right > left) InsertionSort(left, right);
    if (pending.empty()) return;
    left = pending.back().first;
    right = pending.back().second;
    pending.pop_back();
  }
}

Classification ListingOrder::Sort() {
  Classification found = Classify();
  switch (found.kind) {
    case ListingClass::InOrder: break;
    case ListingClass::FullSort: FullSort(); break;
    case ListingClass::Reversal: Reverse(); break;
    case ListingClass::FrontInsertion: FrontInsert(found.lastOutOfOrder); break;
  }
  return found;
}

}  // namespace dvu
