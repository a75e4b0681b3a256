// TOP's ranking insertion, the post-to-call ratio and the name pieces.
#include "utilities/bulletins/top_ranking.h"

#include "utilities/shell/console_library.h"

namespace dvu {

// Holds the single exchange step that the caller repeats place by place, and builds the ratio,
// colour and padded name pieces of a place line.
bool Ranking::Decide(int place, TopEntry& candidate) {
  TopEntry& held = places_[static_cast<std::size_t>(place - 1)];
  const bool takes = rankedBy_ == RankedBy::Kbytes ? held.kbytes <= candidate.kbytes : held.value <= candidate.value;
  if (!takes) return false;
  std::swap(held, candidate);
  return true;
}

std::uint16_t PostCallRatio(const UserRecord& user) {
  std::int32_t posts = static_cast<std::int16_t>(user.Posts.get());
  std::int32_t calls = static_cast<std::int16_t>(user.Calls.get());
  if (posts < 1) posts = 1;
  if (calls < 1) calls = 1;
  // Multiplied before dividing to keep the percentage: 3 posts in 7 calls give 300 / 7 = 42.
  return static_cast<std::uint16_t>(100 * posts / calls);
}

std::string AnsiColour(std::uint8_t colour) {
  static constexpr int ansi[8] = {30, 34, 32, 36, 31, 35, 33, 37};
  // The table turns PC colour order into ANSI order, and 8 and up add bold: 14 gives 14 % 8 = 6,
  // so 1;33.
  return std::string("\x1b[") + (colour >= 8 ? "1" : "0") + ";" + std::to_string(ansi[colour % 8]) + ";40m";
}

std::string DottedName(std::string_view name) {
  std::string piece(name.substr(0, 30));
  // This code is 10 bytes long, so 40 bytes show as 30 columns; a 12-character name gets 18 dots.
  piece += AnsiColour(TopDotColour);
  while (piece.size() < 40) piece.push_back('.');
  return piece;
}

std::string ScreenDottedName(std::string_view name) {
  std::string cut(name);
  while (!cut.empty() && VisibleLength(cut + Fg(TopDotColour)) > 25) cut.pop_back();
  std::string piece = cut + Fg(TopDotColour);
  while (VisibleLength(piece) < 25) piece.push_back('.');
  return piece;
}

std::string PlaceNumber(int place) { return PadToWidth(std::to_string(place) + ".", 4); }

}  // namespace dvu
