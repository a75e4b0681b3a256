// Little-endian integer fields of the board's records, stored as bytes so records have no padding.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

namespace bbs {

template <class T>
struct LittleEndian {
  static_assert(std::is_integral_v<T>);
  std::array<std::uint8_t, sizeof(T)> bytes{};

  T get() const {
    std::make_unsigned_t<T> v = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) v = static_cast<std::make_unsigned_t<T>>((v << 8) | bytes[i]);
    return static_cast<T>(v);
  }
  void set(T value) {
    auto v = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      bytes[i] = static_cast<std::uint8_t>(v & 0xFF);
      v = static_cast<std::make_unsigned_t<T>>(v >> 8);
    }
  }
  operator T() const { return get(); }                      // NOLINT: reads like the number
  LittleEndian& operator=(T value) { set(value); return *this; }
};

using LeU16 = LittleEndian<std::uint16_t>;
using LeI16 = LittleEndian<std::int16_t>;
using LeU32 = LittleEndian<std::uint32_t>;
using LeI32 = LittleEndian<std::int32_t>;

static_assert(sizeof(LeI32) == 4 && alignof(LeI32) == 1);

// Bytes a program carries through without giving them a meaning.
template <std::size_t N>
using Opaque = std::array<std::uint8_t, N>;

}  // namespace bbs
