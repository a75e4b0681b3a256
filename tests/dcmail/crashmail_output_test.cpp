// crashmail's output as dcmail shows it, and the boards compared with crashmail's areas.
#include "contrib/dcmail/area_check.h"
#include "contrib/dcmail/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace dcmail {
namespace {

TEST(ShownText, StrangersBytesAreDrawnNeverSent) {
  // an area tag from a packet: a window title and a screen clear, a bell, DEL, a CP437 letter
  EXPECT_EQ(ShownText("Unknown area X\x1b]0;owned\x07\x1b[2J\x7f\x82\tZ"),
            "Unknown area X\u2190]0;owned\u2022\u2190[2J\u2302\u00e9 Z");
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  for (unsigned char c : ShownText(all)) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << int(c);
}

TEST(SafeText, KeepsUtf8AndDrawsEverythingElse) {
  EXPECT_EQ(SafeText("caf\u00e9 \u2190 ok"), "caf\u00e9 \u2190 ok");
  // a raw CP437 byte, an 8-bit CSI, a C1 control in UTF-8, an overlong slash, an ESC
  EXPECT_EQ(SafeText("\x82\x9b" "2J\xc2\x9b\xc0\xaf\x1b"), "\u00e9\u00a2" "2J\u252c\u00a2\u2514\u00bb\u2190");
}

TEST(OutputLines, ProgressRewrittenWithCrKeepsItsLastFormAndLinesAreBounded) {
  OutputLines output;
  std::vector<std::string> first = output.Add("Message 1   \rMessage 2   \rUnknown area A\n   \r\nTotal");
  EXPECT_EQ(first, (std::vector<std::string>{"Unknown area A", ""}));
  EXPECT_EQ(output.Finish(), std::vector<std::string>{"Total"});
  OutputLines many;
  many.Add(std::string(5000, 'x') + "\n");
  EXPECT_EQ(many.Lines().back().size(), OutputLines::MaxLineBytes);
  for (std::size_t k = 0; k < OutputLines::MaxLines + 5; ++k) many.Add("line " + std::to_string(k) + "\n");
  EXPECT_EQ(many.Lines().size(), OutputLines::MaxLines);
  EXPECT_EQ(many.Dropped(), 6u);
  EXPECT_EQ(many.Lines().back(), "line " + std::to_string(OutputLines::MaxLines + 4));
}

TEST(AreaCheck, BoardsWithoutAreasAndAreasWithoutBoards) {
  std::vector<BoardDirectory> boards = {
      {1, "Chat", "/srv/BBS/MAIL/FCHAT"}, {2, "Tech", "/srv/BBS/MAIL/TECH/"}, {4, "Ads", "/srv/BBS/MAIL/ADS"},
      {5, "Local", "/srv/BBS/MAIL/LOCAL"}};
  std::vector<AreaDirectory> areas = {
      {"BAD", "/srv/ftn/bad"}, {"FIDO.CHAT", "/srv//BBS/MAIL/FCHAT/."}, {"FIDO.TECH", "/srv/BBS/MAIL/TECH"},
      {"FIDO.ADS", "/srv/BBS/MAIL/ads"}, {"ORPHAN", "/srv/ftn/orphan"}, {"DEFAULT_NEW", "/srv/ftn/new"}};
  AreaComparison found = CompareBoardsAndAreas(boards, areas);
  ASSERT_EQ(found.boardsWithoutArea.size(), 2u);
  EXPECT_EQ(found.boardsWithoutArea[0].board.board, 4);
  EXPECT_EQ(found.boardsWithoutArea[0].caseOnlyTag, "FIDO.ADS");
  EXPECT_EQ(found.boardsWithoutArea[1].board.board, 5);
  EXPECT_EQ(found.boardsWithoutArea[1].caseOnlyTag, "");
  ASSERT_EQ(found.areasWithoutBoard.size(), 2u);
  EXPECT_EQ(found.areasWithoutBoard[0].tag, "FIDO.ADS");
  EXPECT_EQ(found.areasWithoutBoard[1].tag, "ORPHAN");
  EXPECT_TRUE(CompareBoardsAndAreas({}, {{"BAD", "/x"}}).areasWithoutBoard.empty());
}

}  // namespace
}  // namespace dcmail
