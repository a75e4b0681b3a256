// TOP's rankings: five places each, later accounts winning ties, and the pieces of a place line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "utilities/users/user_record.h"

namespace dvu {

inline constexpr int TopPlaces = 5;
inline constexpr std::uint8_t TopHeadingColour = 11;
inline constexpr std::uint8_t TopPlaceColour = 7;
inline constexpr std::uint8_t TopNameColour = 7;
inline constexpr std::uint8_t TopDotColour = 8;
inline constexpr std::uint8_t TopValueColour = 3;

// One place: the uploads and downloads rankings use kbytes and files, the posters and ratio
// rankings value. The ranking value is kbytes (signed) or value (unsigned).
struct TopEntry {
  std::string name = "Nobody";
  std::int32_t kbytes = 0;
  std::uint16_t files = 0;
  std::uint16_t value = 0;
};

enum class RankedBy { Kbytes, Value };

class Ranking {
 public:
  explicit Ranking(RankedBy rankedBy) : rankedBy_(rankedBy) {}
  // One step of the insertion walk at place (1-based): when the entry there ranks no higher than
  // the candidate the two are exchanged. Returns true when the place took a new entry.
  bool Decide(int place, TopEntry& candidate);
  const TopEntry& At(int place) const { return places_[static_cast<std::size_t>(place - 1)]; }

 private:
  RankedBy rankedBy_;
  std::array<TopEntry, TopPlaces> places_{};
};

// 100 x posts div calls on the signed readings, each counted as 1 when below 1; kept in 16 bits.
std::uint16_t PostCallRatio(const UserRecord& user);

// ESC [ b ; f ; 40 m for the PC colour c (0 to 15).
std::string AnsiColour(std::uint8_t colour);

// Bulletin name piece: the name (cut to 30 characters), the dot colour, dots up to 40 bytes.
std::string DottedName(std::string_view name);
// Screen name piece: the name, a switch to colour 8 and dots up to a visible length of 25;
// names too long for it are cut.
std::string ScreenDottedName(std::string_view name);

// "1." padded to 4.
std::string PlaceNumber(int place);

}  // namespace dvu
