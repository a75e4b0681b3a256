// Directory search with a DOS attribute mask, matching names without regard to case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace host {

struct DirectoryEntry {
  std::string name;          // as spelled on the host disk
  std::uint8_t attributes;   // see host::attribute
  std::int64_t size;
};

// All entries of the pattern's directory that match its name part ("C:\MAIL\*.MSG"). As on DOS,
// normal files are always found; hidden, system and directory entries only when their bits are in
// the mask. "." and ".." are never listed. A missing directory is error 3; no match is an empty list.
Result<std::vector<DirectoryEntry>> FindFiles(std::string_view dosPattern, std::uint8_t attributeMask = 0);

}  // namespace host
