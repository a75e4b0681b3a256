// FBOARDS.DAT and a listing (DATA\FILES.DIR) through FSORT by each key and order. FBOARDS.DAT is
// only read; a damaged listing is left as it is; a sorted listing keeps its header and its
// entries, now in key order, and nothing after them.
// Input: a byte choosing the sort type, a byte choosing the order, part FBOARDS.DAT, the rest FILES.DIR.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/dvu_board.h"
#include "fuzz/fuzz_support.h"
#include "utilities/filesort/file_base_records.h"
#include "utilities/filesort/listing_sort.h"
#include "utilities/shell/dvu_state.h"
#include "utilities/shell/functions.h"

namespace {

constexpr std::size_t BaseSize = sizeof(dvu::FileBaseRecord);
constexpr std::size_t RecordSize = dvu::ListingRecordSize;
constexpr char SortTypes[] = "BDEFNOST";

std::vector<dvu::FileBaseRecord> Bases(const std::string& file) {
  std::vector<dvu::FileBaseRecord> bases(file.size() / BaseSize);
  if (!bases.empty()) std::memcpy(bases.data(), file.data(), bases.size() * BaseSize);
  return bases;
}

bool UpperEquals(std::string_view a, std::string_view b) {
  auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return upper(x) == upper(y); });
}

// A base whose listing is DATA\FILES.DIR for sure: in DataPath, named FILES.
bool SortsFilesListing(const std::vector<dvu::FileBaseRecord>& bases) {
  return std::any_of(bases.begin(), bases.end(), [](const dvu::FileBaseRecord& base) {
    return (base.FileBaseFlags & dvu::ListingInBasePath) == 0 && UpperEquals(base.ListingName.view(), "FILES");
  });
}

// Negative, zero or positive as a comes before, with or after b in the sort's order.
int Order(const dvu::ListingEntry& a, const dvu::ListingEntry& b, dvu::SortKey key, dvu::SortOrder order) {
  int compared = 0;
  if (dvu::IsTextKey(key)) {
    compared = dvu::TextKey(a, key).compare(dvu::TextKey(b, key));
  } else {
    compared = dvu::NumberKey(a, key) - dvu::NumberKey(b, key);
  }
  return order == dvu::SortOrder::Ascending ? compared : -compared;
}

void CheckListing(const std::string& before, const std::string& after, bool mustBeSorted, dvu::SortKey key,
                  dvu::SortOrder order) {
  if (before.size() < RecordSize) {
    fuzz::Expect(after == before, "a listing without a header was changed");
    return;
  }
  dvu::ListingHeader header;
  std::memcpy(&header, before.data(), RecordSize);
  const std::int64_t count = header.EntryCount.get();
  if (count < 0 || static_cast<std::size_t>(count + 1) * RecordSize > before.size()) {
    fuzz::Expect(after == before, "a damaged listing was changed");
    return;
  }
  if (after == before && !mustBeSorted) return;
  const std::size_t n = static_cast<std::size_t>(count);
  fuzz::Expect(after.size() == (n + 1) * RecordSize, "a sorted listing is not its header and entries");
  fuzz::Expect(after.compare(0, RecordSize, before, 0, RecordSize) == 0, "a sorted listing changed its header");
  std::vector<std::string> was, now;
  for (std::size_t k = 1; k <= n; ++k) {
    was.push_back(before.substr(k * RecordSize, RecordSize));
    now.push_back(after.substr(k * RecordSize, RecordSize));
  }
  std::vector<dvu::ListingEntry> entries(n);
  if (n > 0) std::memcpy(entries.data(), after.data() + RecordSize, n * RecordSize);
  for (std::size_t k = 1; k < n; ++k) {
    fuzz::Expect(Order(entries[k - 1], entries[k], key, order) <= 0, "a sorted listing is out of order");
  }
  std::sort(was.begin(), was.end());
  std::sort(now.begin(), now.end());
  fuzz::Expect(was == now, "a sorted listing lost or changed an entry");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const char type = SortTypes[input.Byte() % 8];
  const char orderLetter = (input.Byte() & 1) != 0 ? 'D' : 'A';
  const std::string fboards = input.Part();
  const std::string listing = input.Rest();
  const std::vector<dvu::FileBaseRecord> bases = Bases(fboards);
  for (const dvu::FileBaseRecord& base : bases) {
    if (!fuzz::StaysInside(base.FileBasePath.view()) || !fuzz::StaysInside(base.ListingName.view())) return -1;
  }
  fuzz::FreshBoard();
  fuzz::Put("DATA/FBOARDS.DAT", fboards);
  fuzz::Put("DATA/FILES.DIR", listing);
  fuzz::ResetDvu();
  // A listing that cannot be had ends the run; what was written must still hold.
  const bool ended = fuzz::RunOnConsole([&] { dvu::Fsort(type, orderLetter); }).has_value();
  fuzz::Expect(fuzz::Get("DATA/FBOARDS.DAT") == fboards, "FBOARDS.DAT was changed");
  const dvu::SortKey key = *dvu::SortKeyFromLetter(type);
  const dvu::SortOrder order = orderLetter == 'D' ? dvu::SortOrder::Descending : dvu::SortOrder::Ascending;
  CheckListing(listing, fuzz::Get("DATA/FILES.DIR"), !ended && SortsFilesListing(bases), key, order);
  return 0;
}
