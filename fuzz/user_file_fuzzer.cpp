// USERS.DAT through the user functions in MAINT's order: ONETIME, ZEROUSER, NAMEFIX, BDAY, TOP.
// Record 0, the bytes after the last whole record and every active account that is no one-time
// caller stay as they were; the file keeps its size; the new index lists exactly the accounts
// left active, in name order.
// Input: the file.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/dvu_board.h"
#include "fuzz/fuzz_support.h"
#include "utilities/shell/dvu_state.h"
#include "utilities/shell/functions.h"
#include "utilities/users/user_index_entry.h"
#include "utilities/users/user_record.h"

namespace {

// Runs the five user functions over one USERS.DAT, then judges the result by comparing the file
// before and after, record by record. The old bytes decide what each account was allowed to
// become; the new bytes decide what the index must list. The size check comes first, since the
// later comparisons use offsets taken from the old file.
constexpr std::size_t RecordSize = dvu::UserRecordSize;

// Copies without a bounds check: record k must lie wholly within file.
dvu::UserRecord RecordAt(const std::string& file, std::size_t k) {
  dvu::UserRecord record;
  std::memcpy(&record, file.data() + k * RecordSize, RecordSize);
  return record;
}

void CheckIndex(const std::string& users, std::size_t count) {
  const std::string index = fuzz::Get("DATA/USERS.IDX");
  fuzz::Expect(index.size() % sizeof(dvu::UserIndexEntry) == 0, "USERS.IDX holds a partial entry");
  fuzz::Expect(!index.empty(), "USERS.IDX has no placeholder");
  std::size_t active = 0;
  for (std::size_t k = 1; k < count; ++k) active += RecordAt(users, k).Deleted == 0 ? 1 : 0;
  // Entry 0 is the placeholder, so it is not counted; the checks above keep this subtraction from
  // going below zero. With count 4 and record 2 deleted, two accounts are active and the index
  // must hold three entries.
  const std::size_t entries = index.size() / sizeof(dvu::UserIndexEntry) - 1;
  fuzz::Expect(entries == active, "USERS.IDX does not list every active account once");
  std::string_view previousName;
  std::uint16_t previousNumber = 0;
  std::vector<dvu::UserIndexEntry> all(entries + 1);
  std::memcpy(all.data(), index.data(), index.size());
  for (std::size_t e = 1; e <= entries; ++e) {
    const dvu::UserIndexEntry& entry = all[e];
    const std::uint16_t number = entry.RecordNumber.get();
    // Must precede RecordAt, which would otherwise read outside users.
    fuzz::Expect(number >= 1 && number < count, "an index entry names no account");
    const dvu::UserRecord user = RecordAt(users, number);
    fuzz::Expect(user.Deleted == 0, "an index entry names a deleted account");
    fuzz::Expect(entry.UserName.view() == user.UserName.view(), "an index entry does not carry its account's name");
    if (e > 1) {
      const int order = previousName.compare(entry.UserName.view());
      // Equal names must have rising record numbers: 3 then 5 passes, 5 then 3 or 3 twice does
      // not. As no account can then appear twice, the matching totals prove that none is left out.
      fuzz::Expect(order < 0 || (order == 0 && previousNumber < number), "USERS.IDX is out of name order");
    }
    // The view points into all, which is not resized and outlives the loop.
    previousName = all[e].UserName.view();
    previousNumber = number;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FreshBoard();
  const std::string before(reinterpret_cast<const char*>(data), size);
  fuzz::Put("DATA/USERS.DAT", before);
  fuzz::ResetDvu();
  // All five share one catch, so a failure in one skips those after it.
  const bool ended = fuzz::RunOnConsole([] {
                       dvu::OneTime();
                       dvu::ZeroUser();
                       dvu::NameFix();
                       dvu::Bday();
                       dvu::Top();
                     }).has_value();
  fuzz::Expect(!ended, "a user function ended with a run-time failure on a readable USERS.DAT");

  const std::string after = fuzz::Get("DATA/USERS.DAT");
  fuzz::Expect(after.size() == before.size(), "USERS.DAT changed its size");
  // Records beyond MaxUserRecords count as tail and must stay untouched. A file shorter than one
  // record gives count 0, and the two comparisons below then each cover the whole file.
  const std::size_t count = std::min<std::size_t>(before.size() / RecordSize, dvu::MaxUserRecords);
  const std::size_t first = std::min(before.size(), RecordSize);
  fuzz::Expect(after.compare(0, first, before, 0, first) == 0, "record 0 of USERS.DAT was touched");
  const std::size_t tail = count * RecordSize;
  fuzz::Expect(after.compare(tail, std::string::npos, before, tail, std::string::npos) == 0,
               "bytes after the last record of USERS.DAT were touched");
  for (std::size_t k = 1; k < count; ++k) {
    const dvu::UserRecord old = RecordAt(before, k);
    const bool oneTimeCaller = old.CallDate1.view() == old.CallDate2.view();
    // Record 1 is exempt from the one-time rule: with equal call dates it must still stay as it
    // was, while record 2 may change. An active one-time caller from record 2 on meets neither
    // branch below.
    const bool kept = old.Deleted == 0 && !(oneTimeCaller && k >= 2);
    if (kept) {
      fuzz::Expect(after.compare(k * RecordSize, RecordSize, before, k * RecordSize, RecordSize) == 0,
                   "an active account that is no one-time caller was changed");
    } else if (old.Deleted != 0) {
      // Any nonzero mark, such as 2, must have become exactly 1.
      fuzz::Expect(RecordAt(after, k).Deleted == 1, "a marked account was not purged");
    }
  }
  // Uses the file as the functions left it, because accounts deleted during the run must be absent
  // from the index.
  CheckIndex(after, count);
  for (const char* bulletin : {"TEXT/BDAY.ANS", "TEXT/BDAY.MSG", "TEXT/TOPXFER.ANS", "TEXT/TOPPOST.ANS"}) {
    fuzz::Expect(fuzz::Exists(bulletin), "a bulletin was not written");
  }
  return 0;
}
