// The packed date and time of a message's index record: three bytes each, most significant first.
#pragma once

#include <array>
#include <cstdint>

namespace bbs {

// year - 1800 in bits 23-9, month in bits 8-5, day in bits 4-0.
struct PackedDate {
  std::array<std::uint8_t, 3> bytes{};
};
// hour in bits 23-19, minute 18-13, second 12-7, hundredths 6-0.
struct PackedTime {
  std::array<std::uint8_t, 3> bytes{};
};
static_assert(sizeof(PackedDate) == 3 && sizeof(PackedTime) == 3);

struct CalendarDate {
  int year, month, day;
  bool operator==(const CalendarDate&) const = default;
};
struct ClockTime {
  int hour, minute, second, hundredths;
  bool operator==(const ClockTime&) const = default;
};

PackedDate PackDate(CalendarDate date);
CalendarDate UnpackDate(PackedDate packed);
PackedTime PackTime(ClockTime time);
ClockTime UnpackTime(PackedTime packed);

}  // namespace bbs
