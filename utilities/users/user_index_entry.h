// USERS.IDX: the name index of the active accounts, record 0 a placeholder, entries from record 1.
#pragma once

#include <cstddef>

#include "common/le_fields.h"
#include "common/pstring.h"

namespace dvu {

struct UserIndexEntry {
  bbs::PString<36> UserName;   // 0: copy of the account's UserName
  bbs::LeU16 RecordNumber;     // 37: record number in USERS.DAT (1 or more)
};
static_assert(sizeof(UserIndexEntry) == 39);
static_assert(offsetof(UserIndexEntry, RecordNumber) == 37);

}  // namespace dvu
