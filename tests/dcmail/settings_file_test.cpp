// dcmail.cfg read as the shell reads its assignments, and the crashmail prefs file's areas.
#include "contrib/dcmail/prefs.h"
#include "contrib/dcmail/settings_file.h"

#include <gtest/gtest.h>

namespace dcmail {
namespace {

// Whole file texts go through the two parsers, and the values they return are checked.
// ParseSettingsText gives a map of values and a bad line number, which is 0 when the text is
// accepted; a refusal also carries a reason. ParsePrefs picks out keywords in either case, takes
// paths quoted or bare, and keeps areas with a MSG directory apart from an area that names none.
TEST(SettingsFile, ValuesAsTheShellGivesThem) {
  SettingsText text = ParseSettingsText(
      "# comment\n"
      "CRASHMAIL=/usr/bin/crashmail\n"
      "  TEARLINE=\"--- D_Echo 1.90\"   # trailing comment\n"
      "ORIGIN='Harbor \"BBS\"'\n"
      "ADDRESS=\n"
      "export QUIET=yes\r\n"
      "ORIGIN_AREAS=\"FIDO.* \\\"x\\\"\"\n"
      "PREFS=a'b c'\\ d\n");
  EXPECT_EQ(text.badLine, 0) << text.why;
  EXPECT_EQ(text.values["CRASHMAIL"], "/usr/bin/crashmail");
  EXPECT_EQ(text.values["TEARLINE"], "--- D_Echo 1.90");
  EXPECT_EQ(text.values["ORIGIN"], "Harbor \"BBS\"");
  EXPECT_EQ(text.values["ADDRESS"], "");
  EXPECT_EQ(text.values["QUIET"], "yes");
  EXPECT_EQ(text.values["ORIGIN_AREAS"], "FIDO.* \"x\"");
  // Quoted and bare pieces join into one value: a, then 'b c', then the escaped space and d.
  EXPECT_EQ(text.values["PREFS"], "ab c d");
}

TEST(SettingsFile, WhatTheShellWouldRunOrExpandIsRefusedWithItsLine) {
  // The last case gives its length, 10, because a plain literal would end at the NUL and lose the
  // byte under test.
  const std::string cases[] = {"PREFS=$HOME/prefs", "PREFS=\"`id`\"", "ORIGIN=Harbor BBS", "ORIGIN='open",
                         "crashmail TOSS", "PREFS=x; rm y", "ORIGIN='Harbor\x1b[2J'", "QUIET=y\x7f",
                         std::string("PREFS=/a\0b", 10)};
  for (const std::string& line : cases) {
    // A good line comes first, so the reported number must be 2 and not merely nonzero.
    SettingsText text = ParseSettingsText("QUIET=yes\n" + line + "\n");
    EXPECT_EQ(text.badLine, 2) << line;
    EXPECT_FALSE(text.why.empty()) << line;
  }
}

TEST(Prefs, MessageAreasAndTheHighWaterSetting) {
  Prefs prefs = ParsePrefs(
      "; AREA \"NO\" 2:1/1 MSG /commented\n"
      "AREA \"FIDO.CHAT\" 2:250/12 MSG \"/srv/with space/FCHAT\"\n"
      "area LOCAL 2:250/12 msg /srv/local\n"
      "AREA JAMAREA 2:250/12 JAM /srv/jam\n"
      "NODE 2:250/1 \"\" \"\"\n");
  // The commented AREA and the JAM one are left out.
  ASSERT_EQ(prefs.areas.size(), 2u);
  EXPECT_EQ(prefs.areas[0].tag, "FIDO.CHAT");
  EXPECT_EQ(prefs.areas[0].directory, "/srv/with space/FCHAT");
  EXPECT_EQ(prefs.areas[1].aka, "2:250/12");
  EXPECT_FALSE(prefs.messageHighWater);
  EXPECT_TRUE(ParsePrefs("\t msg_highwater\n").messageHighWater);
  EXPECT_FALSE(ParsePrefs("; MSG_HIGHWATER\n").messageHighWater);
}

TEST(Prefs, TheFilesCrashmailWritesAndTheAreasItAdded) {
  Prefs prefs = ParsePrefs(
      "Inbound \"/ftn/in\"\nOUTBOUND /ftn/out\nPACKETDIR \"/ftn/packets\"\n"
      "DUPEFILE \"/ftn/dupes\" 2000000\nSTATSFILE /ftn/stats\n"
      "AREA \"NEW\x1b]0;x\x07\" 2:250/12.0\nUNCONFIRMED\n");
  EXPECT_EQ(prefs.inbound, "/ftn/in");
  EXPECT_EQ(prefs.outbound, "/ftn/out");
  EXPECT_EQ(prefs.packetDirectory, "/ftn/packets");
  EXPECT_EQ(prefs.dupeFile, "/ftn/dupes");
  EXPECT_EQ(prefs.dupeBuffer, 2000000);
  EXPECT_EQ(prefs.statsFile, "/ftn/stats");
  EXPECT_TRUE(prefs.areas.empty());
  ASSERT_EQ(prefs.otherAreas.size(), 1u);
  // The tag comes back with its control bytes unchanged, so ParsePrefs does no cleaning for
  // display.
  EXPECT_EQ(prefs.otherAreas[0], "NEW\x1b]0;x\x07");
}

}  // namespace
}  // namespace dcmail
