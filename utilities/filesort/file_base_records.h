// FBOARDS.DAT and the ".DIR" listings: the file base record, the listing header and one listing entry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/le_fields.h"
#include "common/pstring.h"

namespace dvu {

// One file base of FBOARDS.DAT; the file has no header record.
struct FileBaseRecord {
  bbs::PString<40> FileBaseName;   // 0: may hold pipe colour codes
  bbs::PString<12> ListingName;    // 41: listing file name without ".DIR"
  bbs::PString<40> FileBasePath;   // 54: ends in a backslash
  bbs::Opaque<68> unused95;
  std::uint8_t FileBaseFlags;      // 163: bit 2, the listing lies in FileBasePath
  bbs::Opaque<73> unused164;
};
static_assert(sizeof(FileBaseRecord) == 237);
static_assert(offsetof(FileBaseRecord, ListingName) == 41);
static_assert(offsetof(FileBaseRecord, FileBasePath) == 54);
static_assert(offsetof(FileBaseRecord, FileBaseFlags) == 163);

inline constexpr std::uint8_t ListingInBasePath = 0x04;

// Record 0 of a listing.
struct ListingHeader {
  bbs::Opaque<79> unused0;
  bbs::LeI16 EntryCount;   // 79: entries in records 1 to EntryCount
  bbs::Opaque<65> unused81;
};
static_assert(sizeof(ListingHeader) == 146);
static_assert(offsetof(ListingHeader, EntryCount) == 79);

// Records 1 to EntryCount of a listing, one per file.
struct ListingEntry {
  bbs::PString<12> FileName;     // 0
  bbs::PString<60> Description;  // 13
  bbs::LeI16 FilePoints;         // 74
  bbs::LeI16 DownloadCount;      // 76
  std::uint8_t unused78;
  bbs::LeI16 SizeBlocks;         // 79
  bbs::LeI16 Uploader;           // 81
  bbs::Opaque<46> unused83;
  bbs::LeI16 FileDate;           // 129: compared as a signed number, not interpreted otherwise
  bbs::Opaque<15> unused131;
};
static_assert(sizeof(ListingEntry) == 146);
static_assert(offsetof(ListingEntry, Description) == 13);
static_assert(offsetof(ListingEntry, FilePoints) == 74);
static_assert(offsetof(ListingEntry, DownloadCount) == 76);
static_assert(offsetof(ListingEntry, SizeBlocks) == 79);
static_assert(offsetof(ListingEntry, Uploader) == 81);
static_assert(offsetof(ListingEntry, FileDate) == 129);

inline constexpr std::size_t ListingRecordSize = 146;

}  // namespace dvu
