// The listing sorter's keys, classification and the three ways of putting a listing in order.
// Entries are numbered 1 to n; the algorithms exchange and move entries by position, exactly as
// the sorter always has, so entries with equal keys come out in the same order as they always did.
#pragma once

#include <cstdint>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "utilities/filesort/file_base_records.h"

namespace dvu {

// The sort type letters of FSORT[:type[order]].
enum class SortKey : char {
  Description = 'B',
  Date = 'D',
  Extension = 'E',     // characters 10 to 12 of the file name
  FilePoints = 'F',
  Name = 'N',
  Uploader = 'O',
  Blocks = 'S',
  Downloads = 'T',
};
enum class SortOrder { Ascending, Descending };

// Upper-case letters only; anything else has no key.
std::optional<SortKey> SortKeyFromLetter(char letter);
std::optional<SortOrder> SortOrderFromLetter(char letter);

// The text a text key reads from an entry (Description, Extension, Name).
std::string_view TextKey(const ListingEntry& entry, SortKey key);
bool IsTextKey(SortKey key);
std::int16_t NumberKey(const ListingEntry& entry, SortKey key);

enum class ListingClass : int { InOrder = 0, FullSort = 1, Reversal = 2, FrontInsertion = 3 };

struct Classification {
  ListingClass kind = ListingClass::InOrder;
  int lastOutOfOrder = 0;   // P: the last k with entry k after entry k + 1 (front insertion only)
};

// The order of one listing held in memory: position k (1 to n) holds the index (0-based, in file
// order) of the entry that stands there, beside its key packed into whole words so that the
// order of two keys is the order of their words (descending keys are stored complemented).
// The entries themselves are never moved.
class ListingOrder {
 public:
  ListingOrder(std::span<const ListingEntry> entries, SortKey key, SortOrder order);

  int Count() const { return count_; }
  Classification Classify();
  void Reverse();
  void FrontInsert(int lastOutOfOrder);
  void FullSort();
  // Classifies and sorts; returns the class that was found.
  Classification Sort();

  // Moves the entries (those the order was made from, still in file order) into the order found,
  // in place: afterwards entries[k - 1] is the entry that stands at position k.
  void Arrange(std::span<ListingEntry> entries) const;

  // Index in file order of the entry at position k (1 to n).
  std::int32_t EntryAt(int position) const {
    return static_cast<std::int32_t>(items_[static_cast<std::size_t>(position) * Stride() + static_cast<std::size_t>(words_)]);
  }

 private:
  std::size_t Stride() const { return static_cast<std::size_t>(words_) + 1; }

  int count_ = 0;
  int words_ = 1;                      // key words of an entry: 1, 2 or 8
  std::vector<std::uint64_t> items_;   // per position: the key words, then the index; position 0 unused
};

}  // namespace dvu
