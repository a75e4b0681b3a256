// The names of USERS.IDX (entries 1 to the last) held as a set of exact bytes, so that a
// name is looked up once instead of scanning the index for every message.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace dvu {

class UserNameSet {
 public:
  // The longest name an index entry holds.
  static constexpr std::size_t NameCapacity = 36;

  // Reads every entry after the placeholder of an open USERS.IDX; a failed read is a run-time failure.
  void Load(host::RecordFile& index);
  void Add(std::string_view name);
  // Same length and the same bytes: no case folding, no trimming.
  bool Contains(std::string_view name) const;
  std::size_t Size() const { return size_; }

 private:
  // An open-addressed table with the names in its slots, so that a look-up mostly touches one
  // slot: the set is looked up twice for every message of the base.
  struct Slot {
    std::uint8_t used = 0;
    std::uint8_t length = 0;
    std::uint16_t tag = 0;   // bits of the hash, to pass over most other names without comparing
    std::array<char, NameCapacity> chars{};
  };
  static std::uint64_t Hash(std::string_view name);
  void Grow();

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

}  // namespace dvu
