// TOP's pieces: the post-to-call ratio, the ranking walk and names cut to their dotted width.
#include <gtest/gtest.h>

#include <string>

#include "utilities/bulletins/top_ranking.h"
#include "utilities/shell/console_library.h"

namespace {

// The result is posts times 100 divided by calls in whole numbers, so 2 posts in 3 calls give 66.
// Both counts are raised to at least 1 first: 0 posts in 4 calls become 1 * 100 / 4 = 25.
TEST(PostCallRatio_ExactOnSignedReadingsBelowOneCountingAsOne, Table) {
  struct Case { std::uint16_t posts, calls, ratio; };
  const Case cases[] = {
      {0, 0, 100},   {0, 4, 25},     {42, 10, 420},  {1, 3, 33},   {2, 3, 66},
      {7, 100, 7},   {29, 100, 29},  // 0.29 * 100 has no exact binary form; it stays 29
      {32768, 4, 25},                // 32768 reads as -32768: counts as 1 post
      {10, 65535, 1000},             // 65535 reads as -1: counts as 1 call
      {32767, 32767, 100},
  };
  for (const Case& c : cases) {
    dvu::UserRecord user{};
    user.Posts = c.posts;
    user.Calls = c.calls;
    EXPECT_EQ(dvu::PostCallRatio(user), c.ratio) << c.posts << "/" << c.calls;
  }
}

// A candidate walks the places from 1 downwards, so an entry that loses its place has to end up
// one place lower: Second takes place 1 and First moves to 2. Zero still takes a place from a
// Nobody, while -5 takes none.
TEST(Ranking_LaterAccountsWinTiesNegativeNeverDisplacesNobody, Walk) {
  dvu::Ranking ranking(dvu::RankedBy::Kbytes);
  auto offer = [&](const char* name, std::int32_t kbytes) {
    dvu::TopEntry candidate{name, kbytes, 0, 0};
    for (int place = 1; place <= dvu::TopPlaces; ++place) ranking.Decide(place, candidate);
  };
  offer("Neg", -5);
  offer("First", 10);
  offer("Second", 10);
  offer("Zero", 0);
  // Holds five names, so it must grow with TopPlaces, which bounds the loop that reads it.
  const char* expected[] = {"Second", "First", "Zero", "Nobody", "Nobody"};
  for (int place = 1; place <= dvu::TopPlaces; ++place) EXPECT_EQ(ranking.At(place).name, expected[place - 1]);
}

TEST(DottedNames_CutLongNamesToTheirWidth, BulletinAndScreen) {
  const std::string dot = dvu::AnsiColour(dvu::TopDotColour);
  // Name and dots together fill 30 columns, 3 + 27 here. The colour code takes no width and
  // follows even a name that leaves no room for dots. On the screen the same rule works with 23
  // columns, 3 + 20.
  EXPECT_EQ(dvu::DottedName("Ann"), "Ann" + dot + std::string(27, '.'));
  const std::string name36(36, 'N');
  EXPECT_EQ(dvu::DottedName(name36), std::string(30, 'N') + dot);
  EXPECT_EQ(dvu::ScreenDottedName("Ann"), "Ann" + dvu::Fg(8) + std::string(20, '.'));
  EXPECT_EQ(dvu::ScreenDottedName(name36), std::string(23, 'N') + dvu::Fg(8));
}

}  // namespace
