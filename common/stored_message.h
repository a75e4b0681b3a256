// A stored message file (*.MSG) of an echo area's directory: its 190-byte header, then the text,
// lines ended by CR (LF optional), closed by a NUL. d_echo writes and reads them; dcmail makes
// d_echo's exports ready for the mail processor.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/le_fields.h"

namespace bbs {

// The header: null-padded names, subject and date, then words.
struct StoredMessageHeader {
  std::array<char, 36> fromUserName{};  // 0
  std::array<char, 36> toUserName{};    // 36
  std::array<char, 72> subject{};       // 72
  std::array<char, 20> dateTime{};      // 144
  LeU16 timesRead;                      // 164
  LeU16 destNode;                       // 166
  LeU16 origNode;                       // 168
  LeU16 cost;                           // 170
  LeU16 origNet;                        // 172
  LeU16 destNet;                        // 174
  Opaque<8> unused176{};                // 176
  LeU16 replyTo;                        // 184
  LeU16 Attribute;                      // 186
  LeU16 nextReply;                      // 188
};
static_assert(sizeof(StoredMessageHeader) == 190);
static_assert(offsetof(StoredMessageHeader, dateTime) == 144);
static_assert(offsetof(StoredMessageHeader, origNode) == 168);
static_assert(offsetof(StoredMessageHeader, origNet) == 172);
static_assert(offsetof(StoredMessageHeader, replyTo) == 184);
static_assert(offsetof(StoredMessageHeader, Attribute) == 186);
static_assert(offsetof(StoredMessageHeader, nextReply) == 188);

// Attribute bits.
inline constexpr std::uint16_t SentAttribute = 0x0008;    // packed by the mail processor
inline constexpr std::uint16_t LocalAttribute = 0x0100;   // written on this system

// The start of the kludge line that opens the text of every message d_echo exports.
inline constexpr std::string_view ExportPidStart = "\x01PID: D_ECHO ";

}  // namespace bbs
