// Twit matching: which entries apply to a board, and sender, recipient, equality and containment.
#include "echomail/twit_filter.h"

#include <gtest/gtest.h>

namespace echo {
namespace {

// Patterns are passed in lower case in most rows, so a match also shows that the comparison does
// not depend on the pattern's case.
TwitEntry Entry(const char* pattern, const char* boardText, std::uint8_t field, bool contains) {
  TwitEntry entry;
  entry.Pattern = pattern;
  entry.BoardText = boardText;
  entry.MatchField = field;
  entry.Contains = contains ? 1 : 0;
  return entry;
}

// Names must be given in upper case, as the two fields hold the upper-case forms that the match
// reads.
bbs::MessageHeader Header(const char* from, const char* to) {
  bbs::MessageHeader header{};
  header.FromUpper = from;
  header.ToUpper = to;
  return header;
}

struct TwitCase {
  const char* name;
  TwitEntry entry;
  const char* from;
  const char* to;
  std::int16_t board;
  bool matches;
};

// Field 1 looks at the sender, 2 at the recipient, 3 at either and 4 at neither. Containment asks
// whether the name holds the pattern, so bob is found in BOBBY; equality needs both to be the same
// length. A board text that is not a number counts as 0 and so misses board 1, while *all* fits
// board 7.
TEST(TwitMatch, Table) {
  const TwitCase cases[] = {
      {"contains sender", Entry("bob", "2", 3, true), "BOBBY", "ALL", 2, true},
      {"contains recipient", Entry("bob", "2", 3, true), "ANN", "JIM BOB", 2, true},
      {"contains neither", Entry("bob", "2", 3, true), "ANN", "JIM", 2, false},
      {"other board", Entry("bob", "3", 3, true), "BOBBY", "ALL", 2, false},
      {"all in lower case", Entry("bob", "*all*", 1, false), "BOB", "ALL", 7, true},
      {"empty board text is board 0", Entry("bob", "", 1, false), "BOB", "ALL", 1, false},
      {"text board is board 0", Entry("bob", "one", 1, false), "BOB", "ALL", 1, false},
      {"equality needs the whole name", Entry("bob", "1", 1, false), "BOBBY", "ALL", 1, false},
      {"field 1 ignores recipient", Entry("bob", "1", 1, false), "ANN", "BOB", 1, false},
      {"field 2 recipient", Entry("bob", "1", 2, false), "ANN", "BOB", 1, true},
      {"field 2 ignores sender", Entry("bob", "1", 2, true), "BOB", "ANN", 1, false},
      {"field 4 never", Entry("bob", "1", 4, false), "BOB", "BOB", 1, false},
      {"empty pattern never contained", Entry("", "1", 3, true), "BOB", "ANN", 1, false},
  };
  // Each row gets its own record with one entry, so no row can match through the entry of another.
  for (const TwitCase& c : cases) {
    TwitRecord twits;
    twits.count = 1;
    twits.entries[0] = c.entry;
    EXPECT_EQ(TwitMatch(twits, Header(c.from, c.to), c.board), c.matches) << c.name;
  }
}

TEST(TwitMatch, EntriesAfterTheCountAreNotRead) {
  TwitRecord twits;
  twits.count = 1;
  twits.entries[0] = Entry("ANN", "1", 1, false);
  // This entry would match BOB on board 1 if it were read, so the false result below can come only
  // from the count.
  twits.entries[1] = Entry("BOB", "1", 1, false);
  EXPECT_TRUE(TwitMatch(twits, Header("ANN", "X"), 1));
  EXPECT_FALSE(TwitMatch(twits, Header("BOB", "X"), 1));
}

}  // namespace
}  // namespace echo
