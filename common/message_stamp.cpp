// Packing and unpacking the three-byte date and time stamps of the message index.
#include "common/message_stamp.h"

namespace bbs {
namespace {

// Packs a date or clock time into one 24-bit number stored as three bytes, high byte first, and
// unpacks it again. The packers mask each field with Bits, shift it into place and split the
// result with Bytes; the unpackers rebuild the number with Value and shift the fields back out.
std::uint32_t Value(const std::array<std::uint8_t, 3>& b) {
  return (std::uint32_t{b[0]} << 16) | (std::uint32_t{b[1]} << 8) | std::uint32_t{b[2]};
}

std::array<std::uint8_t, 3> Bytes(std::uint32_t v) {
  return {static_cast<std::uint8_t>((v >> 16) & 0xFF), static_cast<std::uint8_t>((v >> 8) & 0xFF),
          static_cast<std::uint8_t>(v & 0xFF)};
}

// Masks to the low width bits, so an out-of-range field loses its high bits instead of spilling
// into its neighbour.
std::uint32_t Bits(int value, int width) {
  return static_cast<std::uint32_t>(value) & ((1u << width) - 1u);
}

}  // namespace

PackedDate PackDate(CalendarDate date) {
  // 2024-03-15 gives 224 << 9 | 3 << 5 | 15 = 0x01C06F.
  std::uint32_t v = (Bits(date.year - 1800, 15) << 9) | (Bits(date.month, 4) << 5) | Bits(date.day, 5);
  return PackedDate{Bytes(v)};
}

CalendarDate UnpackDate(PackedDate packed) {
  std::uint32_t v = Value(packed.bytes);
  return CalendarDate{static_cast<int>(v >> 9) + 1800, static_cast<int>((v >> 5) & 0x0F), static_cast<int>(v & 0x1F)};
}

PackedTime PackTime(ClockTime time) {
  std::uint32_t v = (Bits(time.hour, 5) << 19) | (Bits(time.minute, 6) << 13) | (Bits(time.second, 6) << 7) |
                    Bits(time.hundredths, 7);
  return PackedTime{Bytes(v)};
}

ClockTime UnpackTime(PackedTime packed) {
  std::uint32_t v = Value(packed.bytes);
  return ClockTime{static_cast<int>(v >> 19), static_cast<int>((v >> 13) & 0x3F), static_cast<int>((v >> 7) & 0x3F),
                   static_cast<int>(v & 0x7F)};
}

}  // namespace bbs
