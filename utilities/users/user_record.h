// USERS.DAT: one 826-byte record per account, record 0 reserved. The fields the board alone
// interprets are named after their offsets; the untouched stretches are carried through as read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/le_fields.h"
#include "common/pstring.h"

namespace dvu {

// Describes a user record byte for byte as it stands in the file, so that it can be copied in and
// out whole without converting fields. UserFile relies on this size three times over: to count the
// records, to find a record's position (record 2 starts at byte 1652), and to copy it. The
// assertions at the end stop the build when a field leaves its offset.
inline constexpr std::size_t UserRecordSize = 826;
// Record numbers are 16-bit signed: records 0 to 32767 can be addressed.
inline constexpr std::int32_t MaxUserRecords = 32768;

// A PString takes one byte more than its capacity, for the length: UserName fills bytes 0 to 36,
// and the next field starts at 37. Changing the size of one field shifts everything behind it.
struct UserRecord {
  // NameFix copies this into an index entry whose name has the same capacity of 36, so no name is
  // cut.
  bbs::PString<36> UserName;            // 0
  bbs::PString<36> BoardString37;       // 37
  bbs::PString<20> BoardString74;       // 74
  bbs::PString<12> BoardString95;       // 95
  bbs::PString<8> BirthDate;            // 108: MM/DD/YY
  // OneTime compares this with CallDate2 as text; when they are equal, it measures the account's
  // age from this date with DayNumber.
  bbs::PString<8> CallDate1;            // 117
  bbs::PString<8> CallDate2;            // 126
  bbs::PString<30> BoardString135;      // 135
  bbs::PString<30> Location;            // 166
  bbs::PString<10> BoardString197;      // 197
  bbs::PString<30> BoardString208;      // 208
  bbs::PString<40> BoardString239;      // 239
  bbs::PString<40> BoardString280;      // 280
  bbs::PString<39> Note;                // 321
  std::uint8_t BoardByte361;            // 361
  // Records are written back whole, so a record to be written must first have been filled by Read;
  // one built from nothing would replace these bytes in the file.
  bbs::Opaque<189> Untouched362;        // 362
  std::uint8_t BoardByte551;            // 551
  // Marking keeps the record in its place, so the record numbers stored in the index still point
  // to the right accounts. NameFix drops marked accounts at the next rebuild, and OneTime neither
  // rewrites nor counts them again.
  std::uint8_t Deleted;                 // 552: non-zero marks the account deleted
  bbs::PString<8> BoardString553;       // 553
  // One bit for each ordinal: 3 bytes cover 24 of them, and the 4 bytes of the next set cover 32.
  bbs::Opaque<3> BoardSet562;           // 562: ordinals 0-23
  bbs::Opaque<4> BoardSet565;           // 565: ordinals 64-95
  bbs::Opaque<20> BoardBytes569;        // 569
  std::uint8_t BoardByte589;            // 589
  // 590 is not a multiple of 4, so a plain 32-bit integer would usually be moved to 592 by
  // padding; the field type must need no alignment.
  bbs::LeU32 BoardLong590;              // 590
  bbs::LeI32 UploadKbytes;              // 594
  bbs::LeI32 DownloadKbytes;            // 598
  bbs::LeU16 Uploads;                   // 602
  bbs::LeU16 Downloads;                 // 604
  bbs::LeU16 Calls;                     // 606
  bbs::LeU16 BoardWord608;              // 608
  bbs::LeU16 Posts;                     // 610
  std::array<bbs::LeU16, 3> BoardWords612;  // 612
  bbs::LeU32 BoardLong618;              // 618
  bbs::Opaque<18> Untouched622;         // 622
  bbs::Opaque<9> BoardBytes640;         // 640
  bbs::Opaque<10> Untouched649;         // 649
  std::array<bbs::LeU16, 3> BoardWords659;  // 659
  bbs::Opaque<10> Untouched665;         // 665
  bbs::Opaque<5> BoardBytes675;         // 675
  bbs::Opaque<5> Untouched680;          // 680
  std::array<bbs::LeU16, 2> BoardWords685;  // 685
  std::uint8_t BoardByte689;            // 689
  bbs::Opaque<8> Untouched690;          // 690
  std::uint8_t BoardByte698;            // 698
  bbs::Opaque<22> BoardBytes699;        // 699
  bbs::PString<3> BoardString721;       // 721
  std::uint8_t BoardByte725;            // 725
  bbs::Opaque<100> Untouched726;        // 726
};

// The size alone would not reveal two changes that cancel out, such as one string growing by a
// byte while the next shrinks; the offset checks catch that.
static_assert(sizeof(UserRecord) == UserRecordSize);
static_assert(offsetof(UserRecord, UserName) == 0);
static_assert(offsetof(UserRecord, BoardString37) == 37);
static_assert(offsetof(UserRecord, BoardString74) == 74);
static_assert(offsetof(UserRecord, BoardString95) == 95);
static_assert(offsetof(UserRecord, BirthDate) == 108);
static_assert(offsetof(UserRecord, CallDate1) == 117);
static_assert(offsetof(UserRecord, CallDate2) == 126);
static_assert(offsetof(UserRecord, BoardString135) == 135);
static_assert(offsetof(UserRecord, Location) == 166);
static_assert(offsetof(UserRecord, BoardString197) == 197);
static_assert(offsetof(UserRecord, BoardString208) == 208);
static_assert(offsetof(UserRecord, BoardString239) == 239);
static_assert(offsetof(UserRecord, BoardString280) == 280);
static_assert(offsetof(UserRecord, Note) == 321);
static_assert(offsetof(UserRecord, BoardByte361) == 361);
static_assert(offsetof(UserRecord, Untouched362) == 362);
static_assert(offsetof(UserRecord, BoardByte551) == 551);
static_assert(offsetof(UserRecord, Deleted) == 552);
static_assert(offsetof(UserRecord, BoardString553) == 553);
static_assert(offsetof(UserRecord, BoardSet562) == 562);
static_assert(offsetof(UserRecord, BoardSet565) == 565);
static_assert(offsetof(UserRecord, BoardBytes569) == 569);
static_assert(offsetof(UserRecord, BoardByte589) == 589);
static_assert(offsetof(UserRecord, BoardLong590) == 590);
static_assert(offsetof(UserRecord, UploadKbytes) == 594);
static_assert(offsetof(UserRecord, DownloadKbytes) == 598);
static_assert(offsetof(UserRecord, Uploads) == 602);
static_assert(offsetof(UserRecord, Downloads) == 604);
static_assert(offsetof(UserRecord, Calls) == 606);
static_assert(offsetof(UserRecord, BoardWord608) == 608);
static_assert(offsetof(UserRecord, Posts) == 610);
static_assert(offsetof(UserRecord, BoardWords612) == 612);
static_assert(offsetof(UserRecord, BoardLong618) == 618);
static_assert(offsetof(UserRecord, Untouched622) == 622);
static_assert(offsetof(UserRecord, BoardBytes640) == 640);
static_assert(offsetof(UserRecord, Untouched649) == 649);
static_assert(offsetof(UserRecord, BoardWords659) == 659);
static_assert(offsetof(UserRecord, Untouched665) == 665);
static_assert(offsetof(UserRecord, BoardBytes675) == 675);
static_assert(offsetof(UserRecord, Untouched680) == 680);
static_assert(offsetof(UserRecord, BoardWords685) == 685);
static_assert(offsetof(UserRecord, BoardByte689) == 689);
static_assert(offsetof(UserRecord, Untouched690) == 690);
static_assert(offsetof(UserRecord, BoardByte698) == 698);
static_assert(offsetof(UserRecord, BoardBytes699) == 699);
static_assert(offsetof(UserRecord, BoardString721) == 721);
static_assert(offsetof(UserRecord, BoardByte725) == 725);
// Together with the size check this fixes the last stretch: 726 + 100 = 826.
static_assert(offsetof(UserRecord, Untouched726) == 726);

}  // namespace dvu
