// NAMEFIX: rebuilds USERS.IDX from the accounts of USERS.DAT that are not marked deleted.
#include <vector>

#include "platform/failure.h"
#include "platform/file.h"
#include "utilities/shell/console_library.h"
#include "utilities/shell/dvu_state.h"
#include "utilities/shell/function_window.h"
#include "utilities/shell/functions.h"
#include "utilities/users/name_order.h"
#include "utilities/users/user_file.h"
#include "utilities/users/user_index_entry.h"

namespace dvu {
namespace {

// Record 0 of the index is a placeholder that readers skip; entries follow from record 1. The
// new index is written beside the old one and renamed over it only when it is complete.
void WriteUserIndex(const std::vector<UserIndexEntry>& entries) {
  host::ReplacementFile index = host::Check(host::ReplacementFile::Begin(DataFile("USERS.IDX")));
  const UserIndexEntry placeholder{};
  host::Check(index.Write(&placeholder, sizeof placeholder));
  if (!entries.empty()) host::Check(index.Write(entries.data(), entries.size() * sizeof(UserIndexEntry)));
  host::Check(index.Commit());
}

}  // namespace

void NameFix() {
  // One row more than the other user-file functions: the sorting line comes before the summary.
  FunctionWindow window("NAMEFIX", {1, 10, 80, 15});
  UserFile users;
  if (!OpenUserFileOrReport(window, users)) return;

  std::vector<UserIndexEntry> entries;
  UserRecord user;
  for (std::int32_t k = 1; k < users.Count(); ++k) {
    users.Read(k, user);
    ShowReadingUser("NAMEFIX", k);
    if (user.Deleted != 0) continue;
    UserIndexEntry entry{};
    entry.UserName.assign(user.UserName.view());
    entry.RecordNumber = static_cast<std::uint16_t>(k);
    entries.push_back(entry);
  }
  WriteLine();
  WriteLine("NAMEFIX: Sorting users...");
  SortIndexEntries(entries);
  users.Close();
  WriteUserIndex(entries);

  const auto count = static_cast<std::int32_t>(entries.size());
  entries = {};
  window.Summary("* Index rebuilt with " + Fg(3) + LongToText(count) + Fg(7) + " entries.");
}

}  // namespace dvu
