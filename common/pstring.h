// The board's length-prefixed string: a length byte and a character area of fixed capacity.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bbs {

// Mirrors its bytes: sizeof(PString<N>) == N + 1. Bytes behind the length are kept as they were
// read; assign writes only the length and the characters it needs.
template <std::size_t Capacity>
struct PString {
  static_assert(Capacity >= 1 && Capacity <= 255);
  std::uint8_t length = 0;
  std::array<char, Capacity> chars{};

  // A length byte above the capacity (damaged data) reads as the whole area.
  std::size_t size() const { return std::min<std::size_t>(length, Capacity); }
  std::string_view view() const { return std::string_view(chars.data(), size()); }
  std::string str() const { return std::string(view()); }
  bool empty() const { return size() == 0; }

  // Cut to the capacity.
  void assign(std::string_view text) {
    std::size_t n = std::min(text.size(), Capacity);
    std::copy_n(text.data(), n, chars.data());
    length = static_cast<std::uint8_t>(n);
  }
  PString& operator=(std::string_view text) { assign(text); return *this; }
};

static_assert(sizeof(PString<36>) == 37);

}  // namespace bbs
