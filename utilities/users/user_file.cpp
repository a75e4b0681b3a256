// Block-buffered access to USERS.DAT shared by ONETIME, ZEROUSER, NAMEFIX, BDAY and TOP.
#include "utilities/users/user_file.h"

#include <algorithm>
#include <cstring>

#include "platform/failure.h"

namespace dvu {

// Serves user records from a block held in memory. Open fixes the record count and sizes the
// block, Read refills it when the wanted record lies outside, and Write goes to the file at once
// and then patches the block, so that a later Read sees the change. A failed open is returned as a
// status; later failures go through host::Check.
host::Result<UserFile> UserFile::Open(std::string_view dosPath, host::OpenMode mode) {
  host::Result<host::File> opened = host::File::Open(dosPath, mode);
  if (!opened.ok()) return opened.status();
  UserFile users;
  users.file_ = std::move(opened).value();
  const std::int64_t size = host::Check(users.file_.Size());
  users.count_ = static_cast<std::int32_t>(
      std::min<std::int64_t>(size / static_cast<std::int64_t>(UserRecordSize), MaxUserRecords));
  users.block_.resize(static_cast<std::size_t>(BlockRecords) * UserRecordSize);
  return users;
}

void UserFile::Read(std::int32_t k, UserRecord& record) {
  if (k < 0 || k >= count_) host::Fail(host::dos::ShortRead);
  // The block starts with no records, so the first Read loads it. With 100 records read from 1, it
  // holds 1 to 64, then the remaining 35 from 65 on.
  if (k < blockFirst_ || k >= blockFirst_ + blockCount_) {
    blockFirst_ = k;
    blockCount_ = std::min(BlockRecords, count_ - k);
    host::Check(file_.Seek(static_cast<std::int64_t>(k) * static_cast<std::int64_t>(UserRecordSize)));
    host::Check(file_.Read(block_.data(), static_cast<std::size_t>(blockCount_) * UserRecordSize));
  }
  std::memcpy(&record, block_.data() + static_cast<std::size_t>(k - blockFirst_) * UserRecordSize,
              UserRecordSize);
}

void UserFile::Write(std::int32_t k, const UserRecord& record) {
  host::Check(file_.Seek(static_cast<std::int64_t>(k) * static_cast<std::int64_t>(UserRecordSize)));
  host::Check(file_.Write(&record, UserRecordSize));
  if (k >= blockFirst_ && k < blockFirst_ + blockCount_) {
    std::memcpy(block_.data() + static_cast<std::size_t>(k - blockFirst_) * UserRecordSize, &record,
                UserRecordSize);
  }
}

// Ends the use of the object: the block's memory is released but its bounds are not reset, so no
// Read may follow.
void UserFile::Close() {
  host::Check(file_.Close());
  block_.clear();
  block_.shrink_to_fit();
}

}  // namespace dvu
