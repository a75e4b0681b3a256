// The purge pattern: a fixed name and note, empty strings, zeroed counters, the board's defaults.
#include "utilities/users/purge_pattern.h"

#include <algorithm>

namespace dvu {
namespace {

// Overwrites a user record in memory with the contents of a purged account; storing it in the file
// is left to the caller. Strings are emptied through their length or given a fixed text, byte
// stretches are cleared with Zero, and numbers are set one by one.
template <class Bytes>
void Zero(Bytes& bytes) { std::fill(bytes.begin(), bytes.end(), std::uint8_t{0}); }

}  // namespace

void ApplyPurgePattern(UserRecord& user) {
  user.UserName.assign("PURGED USER");
  user.BoardString37.length = 0;
  user.BoardString74.length = 0;
  user.BoardString95.length = 0;
  user.BirthDate.length = 0;
  user.CallDate1.length = 0;
  user.CallDate2.length = 0;
  user.BoardString135.length = 0;
  user.Location.length = 0;
  user.BoardString197.length = 0;
  user.BoardString208.length = 0;
  user.BoardString239.length = 0;
  user.BoardString280.length = 0;
  user.Note.assign("Deleted with ZeroUser");
  user.BoardByte361 = 0;
  user.BoardByte551 = 0;
  // Has to stay non-zero: NameFix leaves such records out of the index, and OneTime passes over
  // them although their two emptied call dates now compare equal.
  user.Deleted = 1;
  user.BoardString553.assign("LOCKOUT");
  Zero(user.BoardSet562);
  Zero(user.BoardSet565);
  Zero(user.BoardBytes569);
  user.BoardByte589 = 'M';
  user.BoardLong590 = 0;
  user.UploadKbytes = 0;
  user.DownloadKbytes = 0;
  user.Uploads = 0;
  user.Downloads = 0;
  user.Calls = 0;
  user.BoardWord608 = 0;
  user.Posts = 0;
  for (auto& word : user.BoardWords612) word = 0;
  user.BoardLong618 = 0;
  user.BoardBytes640 = {0, 25, 80, 0, 0, 0, 0, 1, 1};
  for (auto& word : user.BoardWords659) word = 0;
  Zero(user.BoardBytes675);
  for (auto& word : user.BoardWords685) word = 0xFFFF;
  user.BoardByte689 = 0;
  user.BoardByte698 = 1;
  Zero(user.BoardBytes699);
  user.BoardString721.assign("ZIP");
  user.BoardByte725 = 0;
}

}  // namespace dvu
