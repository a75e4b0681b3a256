// FSORT: puts the listing of every file base in FBOARDS.DAT into order by one key.
// Each listing is read whole, classified, put in order in memory and written back once, beside
// the old file and renamed over it; a listing already in order and without extra records is left alone.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "utilities/filesort/file_base_records.h"
#include "utilities/filesort/listing_sort.h"
#include "utilities/shell/console_library.h"
#include "utilities/shell/dvu_state.h"
#include "utilities/shell/function_window.h"
#include "utilities/shell/functions.h"

namespace dvu {
namespace {

constexpr std::int64_t RecordSize = static_cast<std::int64_t>(ListingRecordSize);

// The listing lies in FileBasePath when bit 2 of FileBaseFlags is set, else in DataPath.
std::string ListingPath(const FileBaseRecord& base) {
  std::string directory = (base.FileBaseFlags & ListingInBasePath) != 0 ? base.FileBasePath.str()
                                                                        : State().config.DataPath.str();
  return directory + base.ListingName.str() + ".DIR";
}

void WriteSortingLine(const FileBaseRecord& base) {
  WriteColoured("Sorting " + Fg(3) + StripPipeCodes(base.FileBaseName.view()));
}

void EndSortingLine(ListingClass kind) {
  WriteLine(Fg(11) + (kind == ListingClass::InOrder ? " " : " *") + Fg(7));
}

// A listing that does not exist gets a header alone, EntryCount 0, the other header bytes zero.
void WriteEmptyListing(host::File& file) {
  ListingHeader header{};
  header.EntryCount = 0;
  host::Check(file.Write(&header, sizeof header));
}

// Buffers kept from one listing to the next, so that a long run of bases reuses its memory.
struct Workspace {
  std::vector<ListingEntry> entries;
  std::vector<std::uint8_t> bytes;
};

// Header, entries 1 to n in their new order, nothing after them.
void ReplaceListing(const std::string& path, const ListingHeader& header, const std::vector<ListingEntry>& entries,
                    const ListingOrder& order, std::vector<std::uint8_t>& bytes) {
  bytes.resize((entries.size() + 1) * ListingRecordSize);
  const auto* headerBytes = reinterpret_cast<const std::uint8_t*>(&header);
  std::copy(headerBytes, headerBytes + ListingRecordSize, bytes.begin());
  for (int k = 1; k <= order.Count(); ++k) {
    const auto* entryBytes = reinterpret_cast<const std::uint8_t*>(&entries[static_cast<std::size_t>(order.EntryAt(k))]);
    std::copy(entryBytes, entryBytes + ListingRecordSize, bytes.begin() + k * RecordSize);
  }
  host::ReplacementFile replacement = host::Check(host::ReplacementFile::Begin(path));
  host::Check(replacement.Write(bytes.data(), bytes.size()));
  host::Check(replacement.Commit());
}

void SortBase(const FileBaseRecord& base, SortKey key, SortOrder sortOrder, Workspace& workspace) {
  std::string path = ListingPath(base);
  bool created = false;
  host::File listing = host::Check(host::File::OpenOrCreate(path, State().openMode, &created));
  if (created) {
    WriteEmptyListing(listing);
    host::Check(listing.Close());
    WriteSortingLine(base);
    EndSortingLine(ListingClass::InOrder);
    return;
  }

  std::int64_t size = host::Check(listing.Size());
  ListingHeader header{};
  std::int64_t count = -1;
  if (size >= RecordSize) {
    host::Check(listing.Seek(0));
    host::Check(listing.Read(&header, sizeof header));
    count = header.EntryCount;
  }
  // An EntryCount below 0 or beyond the records that the file holds: the listing is not touched.
  if (count < 0 || (count + 1) * RecordSize > size) {
    host::Check(listing.Close());
    WriteSortingLine(base);
    WriteLine(Fg(7) + " - damaged listing, left as it is");
    return;
  }

  std::vector<ListingEntry>& entries = workspace.entries;
  entries.resize(static_cast<std::size_t>(count));
  if (count > 0) host::Check(listing.Read(entries.data(), entries.size() * ListingRecordSize));

  WriteSortingLine(base);
  ListingOrder order(entries, key, sortOrder);
  Classification found = order.Classify();
  EndSortingLine(found.kind);

  switch (found.kind) {
    case ListingClass::InOrder: break;
    case ListingClass::FullSort: order.FullSort(); break;
    case ListingClass::Reversal: order.Reverse(); break;
    case ListingClass::FrontInsertion: order.FrontInsert(found.lastOutOfOrder); break;
  }
  bool extraRecords = size > (count + 1) * RecordSize;
  if (found.kind != ListingClass::InOrder || extraRecords) ReplaceListing(path, header, entries, order, workspace.bytes);
  host::Check(listing.Close());
}

}  // namespace

void Fsort(char sortType, char sortOrder) {
  FunctionWindow window("FSORT", StatusWindow);
  char typeLetter = host::UpperAscii(sortType);
  char orderLetter = host::UpperAscii(sortOrder);
  std::optional<SortKey> key = SortKeyFromLetter(typeLetter);
  std::optional<SortOrder> order = SortOrderFromLetter(orderLetter);
  if (!key || !order) {
    window.ReportAndPause("Invalid Parameters");
    return;
  }

  // FBOARDS.DAT is only read.
  host::OpenMode readMode{host::Access::ReadOnly, State().openMode.sharing};
  host::Result<host::RecordFile> opened = host::RecordFile::Open(DataFile("FBOARDS.DAT"), readMode, sizeof(FileBaseRecord));
  if (!opened.ok()) {
    window.ReportOpenError("FBOARDS.DAT");
    return;
  }
  host::RecordFile boards = std::move(opened).value();

  WriteLine("FSORT: Sorting file bases - Sort type: " + Fg(3) + typeLetter + Fg(7) + " Order: " + Fg(3) +
            orderLetter + Fg(7));
  window.OpenList(ListWindow);

  std::int64_t baseCount = host::Check(boards.RecordCount());
  Workspace workspace;
  for (std::int64_t i = 0; i < baseCount; ++i) {
    FileBaseRecord base{};
    host::Check(boards.Read(i, base));
    SortBase(base, *key, *order, workspace);
  }

  host::Check(boards.Close());
  PauseCountdown(4);
}

}  // namespace dvu
