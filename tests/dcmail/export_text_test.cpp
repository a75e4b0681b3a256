// The kludge and end-of-text editing of d_echo's exports, on small messages built here.
#include "contrib/dcmail/export_text.h"

#include <gtest/gtest.h>

#include <string>

namespace dcmail {
namespace {

// A 190-byte header with the attribute word, then the text.
std::string Message(std::string_view text, std::uint16_t attribute = 0x0100) {
  // The attribute word is stored low byte first: 0x0108 puts 0x08 at offset 186 and 0x01 at 187.
  // The rest of the header stays zero.
  std::string header(190, '\0');
  header[186] = static_cast<char>(attribute & 0xFF);
  header[187] = static_cast<char>(attribute >> 8);
  return header + std::string(text);
}

const std::string Pid = "\r\n\x01PID: D_ECHO 1.90\r\n";
const ReadyLines Lines{"--- D_Echo 1.90", "Harbor BBS", "2:250/12", true};

TEST(ExportText, MsgidGoesRightAfterThePidLineAndTheTextIsEnded) {
  // The number comes out as eight lowercase hex digits. The text lacks a final CR, so one is added
  // before the tear line, and its trailing space is kept. The closing NUL stays last, after the
  // origin line.
  std::string ready = MakeReady(Message(Pid + "Hello\r\nlast line " + '\0'),
                                Lines, "2:250/12", 0x1a2b3c4d);
  EXPECT_EQ(ready, Message(Pid + "\x01MSGID: 2:250/12 1a2b3c4d\r\nHello\r\nlast line \r--- D_Echo 1.90\r"
                           " * Origin: Harbor BBS (2:250/12)\r" + '\0'));
  EXPECT_TRUE(HasMessageId(ready));
  EXPECT_TRUE(IsEnded(ready));
  // made ready once more: nothing more is added
  EXPECT_EQ(MakeReady(ready, Lines, "2:250/12", std::nullopt), ready);
}

TEST(ExportText, EndedMessageOnlyGainsItsMsgidAndOtherKludgesCount) {
  std::string ended = Message(Pid + "text\r" + '\0');
  EXPECT_TRUE(IsEnded(ended));
  // The text already ends in CR before its NUL, so no tear or origin line is added although Lines
  // asks for both. The number 7 is padded to 00000007.
  EXPECT_EQ(MakeReady(ended, Lines, "1:2/3.4", 7), Message(Pid + "\x01MSGID: 1:2/3.4 00000007\r\ntext\r" + '\0'));
  // A MSGID counts only among the kludge lines at the top. Another kludge between, such as REPLY
  // in the next check, does not end that block, but a body line does.
  EXPECT_FALSE(HasMessageId(Message(Pid + "body\r\n\x01MSGID: 1:1/1 00000001\r")));   // in the body
  EXPECT_TRUE(HasMessageId(Message("\r\n\x01PID: D_ECHO 1.90\r\n\x01REPLY: 1:1/1 1\r\n\x01MSGID: 1:1/1 2\r\nbody\r")));
}

TEST(ExportText, LinesAskedForAndTheOriginCutTo79) {
  std::string body = Message(Pid + "x " + '\0');
  // Empty tear and origin texts, or a false last field as in the next check, leave only the ending
  // CR to add.
  EXPECT_EQ(MakeReady(body, {"", "", "2:250/12", true}, "", std::nullopt), Message(Pid + "x \r" + '\0'));
  EXPECT_EQ(MakeReady(body, {"--- T", "O", "2:250/12", false}, "", std::nullopt), Message(Pid + "x \r" + '\0'));
  // The opening " * Origin: " and the closing " (2:250/12)" take 11 characters each, so 57 of the
  // 100 letters remain. The name is cut, never the address.
  std::string origin = OriginLine(std::string(100, 'o'), "2:250/12");
  EXPECT_EQ(origin.size(), 79u);
  EXPECT_EQ(origin.substr(origin.size() - 12), "o (2:250/12)");
}

TEST(ExportText, OnlyUnsentLocalMessagesOpeningWithThePidAreExports) {
  EXPECT_TRUE(IsUnsentExport(Message(Pid + "x" + '\0')));
  // 0x0108 keeps the local bit 0x0100 and adds the sent bit 0x08; either a set sent bit or a
  // missing local bit rules the message out.
  EXPECT_FALSE(IsUnsentExport(Message(Pid + "x" + '\0', 0x0108)));   // sent
  EXPECT_FALSE(IsUnsentExport(Message(Pid + "x" + '\0', 0x0000)));   // not local
  EXPECT_FALSE(IsUnsentExport(Message("\r\n\x01PID: OTHER 1.0\r\nx" + std::string(1, '\0'))));
  EXPECT_FALSE(IsUnsentExport(Message("\r\n\x01PID: D_EC")));         // cut short
}

TEST(ExportText, MessageIdAddresses) {
  // A zero point and a domain are dropped and a nonzero point is kept. A missing or zero zone, a
  // point that is no number, or a net of 70000, too large for 16 bits, gives an empty string.
  const std::pair<const char*, const char*> cases[] = {
      {"2:250/12", "2:250/12"}, {"2:250/12.0", "2:250/12"}, {"1:2/3.4", "1:2/3.4"},
      {"2:250/12@fidonet", "2:250/12"}, {"250/12", ""}, {"0:1/2", ""}, {"2:250/12.x", ""}, {"", ""},
      {"2:70000/1", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(MessageIdAddress(text), expected) << text;
}

TEST(ExportText, ShellPatternsOfAreaTags) {
  EXPECT_TRUE(MatchesShellPattern("*", "FIDO.CHAT"));
  EXPECT_TRUE(MatchesShellPattern("FIDO.CH*", "FIDO.CHAT"));
  EXPECT_TRUE(MatchesShellPattern("FIDO.????", "FIDO.CHAT"));
  EXPECT_TRUE(MatchesShellPattern("[EF]IDO.*", "FIDO.CHAT"));
  EXPECT_FALSE(MatchesShellPattern("[!F]IDO.*", "FIDO.CHAT"));
  EXPECT_FALSE(MatchesShellPattern("FIDO.TECH", "FIDO.CHAT"));
  EXPECT_FALSE(MatchesShellPattern("FIDO", "FIDO.CHAT"));
  // stars that must give back what they took, escapes, and the empty cases
  const struct { const char* pattern; const char* tag; bool matches; } cases[] = {
      {"*A*B", "XXAYYAB", true}, {"*A*B", "XXAYYBA", false}, {"A*A*A", "AAA", true}, {"A*A*A", "AA", false},
      {"**", "", true}, {"", "", true}, {"?", "", false}, {"*.CHAT", "FIDO.CHAT.CHAT", true},
      {"\\*", "*", true}, {"\\*", "A", false}, {"[A-C]*[!X]", "BOX", false}, {"[A-C]*[!X]", "BOY", true},
      {"[", "[", true}, {"*[]", "A[]", true},
  };
  // "*A*B" fails on XXAYYBA because a pattern must reach the tag's end, and there the last letter
  // is A. A bracket that is never closed stands for itself, so "*[]" matches "A[]".
  for (const auto& c : cases) EXPECT_EQ(MatchesShellPattern(c.pattern, c.tag), c.matches) << c.pattern << " " << c.tag;
  // many stars against a long tag that just fails: each star tried at each place would take hours
  std::string tag(4000, 'A');
  // The tag holds no B, so the failure shows only at the very end. Going back to the latest star
  // alone is enough, as an earlier star taking more could not help; this keeps the work near
  // pattern length times tag length.
  EXPECT_FALSE(MatchesShellPattern("*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*AB", tag));
  EXPECT_TRUE(MatchesShellPattern("*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A", tag));
}

}  // namespace
}  // namespace dcmail
