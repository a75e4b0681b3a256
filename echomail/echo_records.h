// The echomail records: NETWORK.DAT, MBOARDS.DAT, HI-WATER.MRK, DE_TWIT.DAT and the header of a
// stored message file. Each struct mirrors its bytes; stretches not interpreted are carried through.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/le_fields.h"
#include "common/pstring.h"
#include "common/stored_message.h"

namespace echo {

using bbs::LeI16;
using bbs::LeI32;
using bbs::LeU16;
using bbs::Opaque;
using bbs::PString;

// NETWORK.DAT: one record, only the first is read.
struct NetworkRecord {
  Opaque<2> unused0{};
  LeI16 OriginNet;                 // 2
  LeI16 OriginNode;                // 4
  Opaque<94> unused6{};
  PString<40> PreProcessorCmd;     // 100
  PString<46> PostProcessorCmd;    // 141
  PString<40> LogFileName;         // 188
  PString<255> PostProcessingCmd;  // 229
  Opaque<1681> unused485{};
};
static_assert(sizeof(NetworkRecord) == 2166);
static_assert(offsetof(NetworkRecord, OriginNet) == 2);
static_assert(offsetof(NetworkRecord, OriginNode) == 4);
static_assert(offsetof(NetworkRecord, PreProcessorCmd) == 100);
static_assert(offsetof(NetworkRecord, PostProcessorCmd) == 141);
static_assert(offsetof(NetworkRecord, LogFileName) == 188);
static_assert(offsetof(NetworkRecord, PostProcessingCmd) == 229);
static_assert(offsetof(NetworkRecord, unused485) == 485);

// BoardFlags bits read here.
namespace boardflag {
inline constexpr std::uint16_t AltNames = 0x0002;      // export FromAltName / ToAltName
inline constexpr std::uint16_t StarHighAscii = 0x0004; // control and high characters become "*"
inline constexpr std::uint16_t Centre = 0x0008;        // lines with the centring marks are centred
inline constexpr std::uint16_t StripCodes = 0x0020;    // colour codes removed
inline constexpr std::uint16_t NoTwitFilter = 0x0040;  // the twit filter passes this board over
}  // namespace boardflag

inline constexpr std::int16_t EchomailBoard = 1;

// MBOARDS.DAT: a headerless sequence of these; board b is record b - 1.
struct BoardRecord {
  PString<40> BoardName;      // 0
  PString<8> BaseFileName;    // 41
  LeI32 NextSerial;           // 50
  PString<148> MsgDirectory;  // 54
  LeU16 BoardFlags;           // 203
  LeI16 BoardType;            // 205
  Opaque<55> unused207{};
  LeI16 UseOwnAddress;        // 262
  LeI16 OwnNet;               // 264
  LeI16 OwnNode;              // 266
  Opaque<502> unused268{};
};
static_assert(sizeof(BoardRecord) == 770);
static_assert(offsetof(BoardRecord, BaseFileName) == 41);
static_assert(offsetof(BoardRecord, NextSerial) == 50);
static_assert(offsetof(BoardRecord, MsgDirectory) == 54);
static_assert(offsetof(BoardRecord, BoardFlags) == 203);
static_assert(offsetof(BoardRecord, BoardType) == 205);
static_assert(offsetof(BoardRecord, UseOwnAddress) == 262);
static_assert(offsetof(BoardRecord, OwnNet) == 264);
static_assert(offsetof(BoardRecord, OwnNode) == 266);
static_assert(offsetof(BoardRecord, unused268) == 268);

// HI-WATER.MRK: one record in each stored message directory.
struct HighWaterRecord {
  PString<50> MarkText;   // 0
  LeI16 HighWater;        // 51
};
static_assert(sizeof(HighWaterRecord) == 53);
static_assert(offsetof(HighWaterRecord, HighWater) == 51);

// DE_TWIT.DAT: a count and 50 entries.
struct TwitEntry {
  PString<20> Pattern;          // 0
  PString<5> BoardText;         // 21: board number or "*ALL*"
  std::uint8_t MatchField = 0;  // 27: 1 sender, 2 recipient, 3 either
  std::uint8_t Contains = 0;    // 28: non-zero: containment, zero: equality
};
static_assert(sizeof(TwitEntry) == 29);
static_assert(offsetof(TwitEntry, BoardText) == 21);
static_assert(offsetof(TwitEntry, MatchField) == 27);

inline constexpr std::size_t MaxTwitEntries = 50;

struct TwitRecord {
  std::uint8_t count = 0;
  std::array<TwitEntry, MaxTwitEntries> entries{};
};
static_assert(sizeof(TwitRecord) == 1451);
static_assert(offsetof(TwitRecord, entries) == 1);

// The stored message header of a *.MSG file, shared with dcmail.
using bbs::LocalAttribute;
using bbs::StoredMessageHeader;

}  // namespace echo
