// The two records of a message base: the 26-byte index record of a ".MIX" file and the 359-byte
// header that opens every message of a ".BRD" file, with the text line stored behind it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/le_fields.h"
#include "common/message_stamp.h"
#include "common/pstring.h"

namespace bbs {

// Bits of MessageIndexRecord::MsgFlags.
namespace msgflag {
inline constexpr std::uint8_t Deleted = 0x01;
inline constexpr std::uint8_t NoExport = 0x04;   // never exported to echomail
inline constexpr std::uint8_t Bit3 = 0x08;       // cleared for tossed messages
inline constexpr std::uint8_t Echoed = 0x80;     // exported by the scan, or tossed in
}  // namespace msgflag

// HeaderPos of a slot that holds no message.
inline constexpr std::int32_t EmptyHeaderPos = -1;

struct MessageIndexRecord {
  LeU16 MsgNumber;          // 0: the number users see; 0 in an empty slot
  LeI32 HeaderPos;          // 2: byte position of the header in the .BRD file; -1 in an empty slot
  LeI32 Serial;             // 6: the board's running counter when the message was appended
  Opaque<4> reserved10{};   // 10: zero in every record written here
  PackedDate PostDate;      // 14
  PackedTime PostTime;      // 17
  std::uint8_t PostWeekday = 0;   // 20: 0 = Sunday
  std::uint8_t MsgFlags = 0;      // 21: msgflag bits
  LeI16 reserved22;         // 22: -1 in empty slots and appended messages
  LeI16 reserved24;         // 24: 0 in empty slots and appended messages

  bool IsEmpty() const { return HeaderPos.get() == EmptyHeaderPos; }
  bool IsDeleted() const { return (MsgFlags & msgflag::Deleted) != 0; }
};
static_assert(sizeof(MessageIndexRecord) == 26);
static_assert(offsetof(MessageIndexRecord, HeaderPos) == 2);
static_assert(offsetof(MessageIndexRecord, Serial) == 6);
static_assert(offsetof(MessageIndexRecord, reserved10) == 10);
static_assert(offsetof(MessageIndexRecord, PostDate) == 14);
static_assert(offsetof(MessageIndexRecord, PostTime) == 17);
static_assert(offsetof(MessageIndexRecord, PostWeekday) == 20);
static_assert(offsetof(MessageIndexRecord, MsgFlags) == 21);
static_assert(offsetof(MessageIndexRecord, reserved22) == 22);
static_assert(offsetof(MessageIndexRecord, reserved24) == 24);

// An empty slot: MsgNumber 0, HeaderPos -1, the given Serial, zero stamps and flags, -1 at 22.
MessageIndexRecord EmptyIndexRecord(std::int32_t serial);

struct MessageHeader {
  LeI16 reserved0;           // 0: -1 in tossed messages
  LeI16 reserved2;           // 2: -1 in tossed messages
  LeI32 TextPos;             // 4: header position + 359
  LeI32 TextLength;          // 8: sum of L + 2 over the text lines
  std::uint8_t reserved12 = 0;   // 12
  LeI16 reserved13;          // 13
  PString<42> FromUpper;     // 15
  PString<36> FromAltName;   // 58
  PString<36> FromName;      // 95
  std::uint8_t reserved132 = 0;  // 132
  LeI16 reserved133;         // 133
  PString<42> ToUpper;       // 135
  PString<36> ToAltName;     // 178
  PString<36> ToName;        // 215
  PString<25> RemarkText;    // 252
  PString<60> Subject;       // 278
  PString<19> DateText;      // 339
};
static_assert(sizeof(MessageHeader) == 359);
static_assert(offsetof(MessageHeader, TextPos) == 4);
static_assert(offsetof(MessageHeader, TextLength) == 8);
static_assert(offsetof(MessageHeader, reserved12) == 12);
static_assert(offsetof(MessageHeader, reserved13) == 13);
static_assert(offsetof(MessageHeader, FromUpper) == 15);
static_assert(offsetof(MessageHeader, FromAltName) == 58);
static_assert(offsetof(MessageHeader, FromName) == 95);
static_assert(offsetof(MessageHeader, reserved132) == 132);
static_assert(offsetof(MessageHeader, reserved133) == 133);
static_assert(offsetof(MessageHeader, ToUpper) == 135);
static_assert(offsetof(MessageHeader, ToAltName) == 178);
static_assert(offsetof(MessageHeader, ToName) == 215);
static_assert(offsetof(MessageHeader, RemarkText) == 252);
static_assert(offsetof(MessageHeader, Subject) == 278);
static_assert(offsetof(MessageHeader, DateText) == 339);

// One text line of a message: stored as 0xFF, the length byte L and L characters (L + 2 bytes).
using TextLine = PString<255>;
inline constexpr std::uint8_t TextLineMark = 0xFF;

}  // namespace bbs
