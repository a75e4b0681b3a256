// The listing sorter's keys, classification, reversal, front insertion and the iterative quicksort.
#include "utilities/filesort/listing_sort.h"

#include <algorithm>
#include <utility>
#include <vector>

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

namespace {

constexpr int NameWords = 2;          // 12 characters and the length
constexpr int ExtensionWords = 1;     // 3 characters and the length
constexpr int DescriptionWords = 8;   // 60 characters and the length

int KeyWords(SortKey key) {
  switch (key) {
    case SortKey::Name: return NameWords;
    case SortKey::Extension: return ExtensionWords;
    case SortKey::Description: return DescriptionWords;
    default: return 1;
  }
}

// A text of at most capacity bytes as big-endian words: the characters, zeros up to the
// capacity, then the length. Word order is then the order of the texts: byte by byte as
// unsigned values, and a text that is the start of another first.
void PackText(std::string_view text, std::size_t capacity, std::uint64_t* words) {
  auto put = [&](std::size_t at, std::uint8_t byte) {
    words[at / 8] |= static_cast<std::uint64_t>(byte) << (8 * (7 - at % 8));
  };
  for (std::size_t i = 0; i < text.size(); ++i) put(i, static_cast<std::uint8_t>(text[i]));
  put(capacity, static_cast<std::uint8_t>(text.size()));
}

void PackKey(const ListingEntry& entry, SortKey key, std::uint64_t* words) {
  switch (key) {
    case SortKey::Name: PackText(TextKey(entry, key), 12, words); return;
    case SortKey::Extension: PackText(TextKey(entry, key), 3, words); return;
    case SortKey::Description: PackText(TextKey(entry, key), 60, words); return;
    default:
      // Signed 16-bit values in unsigned order.
      words[0] = static_cast<std::uint16_t>(static_cast<std::uint16_t>(NumberKey(entry, key)) ^ 0x8000u);
      return;
  }
}

// The sorter's algorithms on positions 1 to n of the packed items, W key words each.
template <int W>
class Packed {
 public:
  static constexpr std::size_t Stride = W + 1;

  Packed(std::vector<std::uint64_t>& items, int count) : items_(items.data()), count_(count) {}

  Classification Classify() const {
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

  void Reverse() {
    for (int k = 1; k <= count_ / 2; ++k) Exchange(k, count_ + 1 - k);
  }

  // Entries 1 to P go, one after the other, into the ordered run P + 1 to n, each in front of the
  // entries of its own key that stand there (those inserted before it included). That is one
  // merge: the P entries in order, equal keys in the opposite of their order in the listing,
  // each placed in front of the run's entries of its key. The same order as inserting one by one,
  // in time n log n rather than P times n.
  void FrontInsert(int lastOutOfOrder) {
    std::vector<Item> front(At(1), At(lastOutOfOrder + 1));
    std::reverse(front.begin(), front.end());
    std::stable_sort(front.begin(), front.end(), [](const Item& a, const Item& b) { return Compare(a, b) < 0; });
    std::vector<Item> merged;
    merged.reserve(static_cast<std::size_t>(count_));
    const Item* run = At(lastOutOfOrder + 1);
    const Item* end = At(count_ + 1);
    auto next = front.begin();
    while (next != front.end() && run != end) merged.push_back(Compare(*next, *run) <= 0 ? *next++ : *run++);
    merged.insert(merged.end(), next, front.end());
    merged.insert(merged.end(), run, end);
    std::copy(merged.begin(), merged.end(), At(1));
  }

  void FullSort() {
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

 private:
  struct Item {
    std::uint64_t words[Stride];
  };
  static_assert(sizeof(Item) == Stride * sizeof(std::uint64_t));

  Item* At(int position) const { return reinterpret_cast<Item*>(items_ + static_cast<std::size_t>(position) * Stride); }

  static int Compare(const Item& a, const Item& b) {
    for (int w = 0; w < W; ++w) {
      if (a.words[w] != b.words[w]) return a.words[w] < b.words[w] ? -1 : 1;
    }
    return 0;
  }
  int Compare(int a, int b) const { return Compare(*At(a), *At(b)); }
  bool Before(int a, int b) const { return Compare(a, b) < 0; }
  bool After(int a, int b) const { return Compare(a, b) > 0; }
  void Exchange(int a, int b) { std::swap(*At(a), *At(b)); }

  int Partition(int left, int right) {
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

  void InsertionSort(int left, int right) {
    for (int i = left + 1; i <= right; ++i) {
      for (int t = i - 1; t >= left; --t) {
        if (After(t, t + 1)) Exchange(t, t + 1);
      }
    }
  }

  std::uint64_t* items_;
  int count_;
};

template <class Action>
decltype(auto) WithPacked(int words, std::vector<std::uint64_t>& items, int count, Action action) {
  switch (words) {
    case NameWords: return action(Packed<NameWords>(items, count));
    case DescriptionWords: return action(Packed<DescriptionWords>(items, count));
    default: return action(Packed<1>(items, count));
  }
}

}  // namespace

ListingOrder::ListingOrder(std::span<const ListingEntry> entries, SortKey key, SortOrder order)
    : count_(static_cast<int>(entries.size())), words_(KeyWords(key)) {
  items_.assign((entries.size() + 1) * Stride(), 0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::uint64_t* item = items_.data() + (i + 1) * Stride();
    PackKey(entries[i], key, item);
    if (order == SortOrder::Descending) {
      for (int w = 0; w < words_; ++w) item[w] = ~item[w];
    }
    item[words_] = i;
  }
}

Classification ListingOrder::Classify() {
  return WithPacked(words_, items_, count_, [](auto packed) { return packed.Classify(); });
}

void ListingOrder::Reverse() {
  WithPacked(words_, items_, count_, [](auto packed) { packed.Reverse(); });
}

void ListingOrder::FrontInsert(int lastOutOfOrder) {
  WithPacked(words_, items_, count_, [lastOutOfOrder](auto packed) { packed.FrontInsert(lastOutOfOrder); });
}

void ListingOrder::FullSort() {
  WithPacked(words_, items_, count_, [](auto packed) { packed.FullSort(); });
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

// Each cycle of the order is followed once, one entry held aside: every entry is moved once.
void ListingOrder::Arrange(std::span<ListingEntry> entries) const {
  const auto n = static_cast<std::size_t>(count_);
  std::vector<std::int32_t> from(n);   // from[k]: the file index of the entry that goes to k
  for (std::size_t k = 0; k < n; ++k) from[k] = EntryAt(static_cast<int>(k) + 1);
  for (std::size_t start = 0; start < n; ++start) {
    if (from[start] == static_cast<std::int32_t>(start)) continue;
    ListingEntry held = entries[start];
    std::size_t at = start;
    for (;;) {
      const auto source = static_cast<std::size_t>(from[at]);
      from[at] = static_cast<std::int32_t>(at);
      if (source == start) {
        entries[at] = held;
        break;
      }
      entries[at] = entries[source];
      at = source;
    }
  }
}

}  // namespace dvu
