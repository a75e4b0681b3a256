// The one way every user-base function works on USERS.DAT: open it, count its records, read
// them in order through a block buffer, write back the ones changed, show "Reading User [k]".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/result.h"
#include "utilities/users/user_record.h"

namespace dvu {

class UserFile {
 public:
  // Opens an existing user file for reading and writing. The record count is taken once here:
  // a partial record at the end is not counted, and only records 0 to 32767 are addressed.
  static host::Result<UserFile> Open(std::string_view dosPath, host::OpenMode mode);

  std::int32_t Count() const { return count_; }

  // Record k (0 <= k < Count). Records read in ascending order cost one read per block.
  // A failure is a run-time failure.
  void Read(std::int32_t k, UserRecord& record);
  // Writes record k back in place (and into the block in hand).
  void Write(std::int32_t k, const UserRecord& record);
  void Close();

 private:
  static constexpr std::int32_t BlockRecords = 64;
  host::File file_;
  std::int32_t count_ = 0;
  std::int32_t blockFirst_ = 0;
  std::int32_t blockCount_ = 0;
  std::vector<std::uint8_t> block_;
};

class FunctionWindow;

// DataPath + "USERS.DAT", opened with the program's open mode. On failure the window reports
// "<KEYWORD>: Error opening USERS.DAT" with its countdown, and the answer is false.
bool OpenUserFileOrReport(FunctionWindow& window, UserFile& file);

// The progress line, rewritten in place from column 1: "<KEYWORD>: Reading User [k]".
void ShowReadingUser(std::string_view keyword, std::int32_t k);

}  // namespace dvu
