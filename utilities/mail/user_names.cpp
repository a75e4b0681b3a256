// Reading the user name index into a set, a block of entries at a time.
#include "utilities/mail/user_names.h"

#include <algorithm>
#include <cstring>

#include "platform/failure.h"
#include "utilities/users/user_index_entry.h"

namespace dvu {

// Fills an open-addressed hash table from the index and answers exact look-ups in it. Load sizes
// the table and hands each name to Add, which probes as Contains does: from the low hash bits, one
// slot at a time with wrap-around, to a match or an unused slot. An index of one record or none
// leaves the set empty.
void UserNameSet::Load(host::RecordFile& index) {
  constexpr std::int64_t BlockEntries = 1024;
  const std::int64_t count = host::Check(index.RecordCount());
  // Doubling from 64 keeps the size a power of two, as the probe masks require; 100 records give
  // 256 slots, so loading needs no Grow.
  std::size_t slots = 64;
  while (static_cast<std::int64_t>(slots) < 2 * count) slots *= 2;
  slots_.assign(slots, Slot{});
  size_ = 0;
  std::vector<UserIndexEntry> block(BlockEntries);
  for (std::int64_t first = 1; first < count; first += BlockEntries) {
    const std::int64_t n = std::min(BlockEntries, count - first);
    host::Check(index.ReadRecords(first, block.data(), static_cast<std::size_t>(n)));
    for (std::int64_t k = 0; k < n; ++k) Add(block[static_cast<std::size_t>(k)].UserName.view());
  }
}

// FNV-1a over the bytes and the length.
std::uint64_t UserNameSet::Hash(std::string_view name) {
  std::uint64_t hash = 14695981039346656037ull ^ name.size();
  for (char c : name) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 1099511628211ull;
  }
  // Folds high bits into the low ones that pick the slot.
  return hash ^ (hash >> 29);
}

void UserNameSet::Add(std::string_view name) {
  if (name.size() > NameCapacity) return;   // no index entry holds it
  // Must precede the mask, since Grow changes the size. With 64 slots, an Add at 32 names doubles
  // them, even for a duplicate.
  if ((size_ + 1) * 2 > slots_.size()) Grow();
  const std::uint64_t hash = Hash(name);
  const std::size_t mask = slots_.size() - 1;
  const auto tag = static_cast<std::uint16_t>(hash >> 48);
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (!slot.used) {
      slot.used = 1;
      slot.length = static_cast<std::uint8_t>(name.size());
      slot.tag = tag;
      std::copy(name.begin(), name.end(), slot.chars.begin());
      ++size_;
      return;
    }
    if (slot.tag == tag && slot.length == name.size() && std::memcmp(slot.chars.data(), name.data(), name.size()) == 0) {
      return;
    }
  }
}

bool UserNameSet::Contains(std::string_view name) const {
  // An empty table would make the mask wrap round and index nothing.
  if (name.size() > NameCapacity || slots_.empty()) return false;
  const std::uint64_t hash = Hash(name);
  const std::size_t mask = slots_.size() - 1;
  const auto tag = static_cast<std::uint16_t>(hash >> 48);
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    // Names are not removed singly, so a gap proves absence.
    if (!slot.used) return false;
    if (slot.tag == tag && slot.length == name.size() && std::memcmp(slot.chars.data(), name.data(), name.size()) == 0) {
      return true;
    }
  }
}

// Twice the slots, every name placed again; the table is never more than half full.
void UserNameSet::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(std::max<std::size_t>(old.size() * 2, 64), Slot{});
  // Add counts each name again.
  size_ = 0;
  for (const Slot& slot : old) {
    if (slot.used) Add(std::string_view(slot.chars.data(), slot.length));
  }
}

}  // namespace dvu
