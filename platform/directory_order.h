// Internal to the host layer: what a directory search keeps and the order it lists entries in.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/directory.h"
#include "platform/file.h"

namespace host {

// Normal files are always found; hidden, system and directory entries only with their bits in
// the mask.
inline bool FoundByMask(std::uint8_t attributes, std::uint8_t mask) {
  constexpr std::uint8_t SpecialBits = attribute::Hidden | attribute::System | attribute::Directory;
  return (attributes & SpecialBits & ~mask) == 0;
}

// By name as DOS sees it, then by spelling, for a stable order.
std::vector<DirectoryEntry> SortedEntries(std::vector<DirectoryEntry> entries);

}  // namespace host
