// DOS paths to host paths: drives, case-insensitive components, the unmapped-drive hint, and the
// DOS name, wildcard and full-path rules.
#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include "platform/file.h"
#include "tests/platform/host_fixture.h"

namespace host {
namespace {

// Checks the translation from DOS paths to host paths and the rules for names, wildcards, full
// paths and the current directory. SetUp lays out names in mixed case, so a result shows whether a
// component was taken from the disk or from the caller. Files made through File and
// ReplacementFile go through the same lookup, and there a name with no match becomes upper case.
// Drive letters come from environment variables, and tests of relative paths change the process's
// current directory first.
class DosPath : public host_test::ScratchDrive {
 protected:
  void SetUp() override {
    ScratchDrive::SetUp();
    Put("BBS/DATA/USERS.DAT", "u");
    Put("BBS/MSGS/12.msg", "m");
    Put("BBS/DATA/longfilename.extension", "l");
    MakeDir("BBS/TEXT");
  }
};

struct PathCase {
  const char* dos;
  const char* host;   // under the drive's directory; "" for the drive's directory itself
};

TEST_F(DosPath, MapsDrivePathsFindingEachComponentWithoutRegardToCase) {
  // Components that exist take the spelling on disk; from the first missing one on, the caller's
  // spelling stays, as in BBS/NoDir/Sub/x.TXT. Repeated separators collapse, but a trailing one
  // and a ".." are kept, so no path is shortened here.
  const PathCase cases[] = {
      {"C:\\BBS\\DATA\\USERS.DAT", "BBS/DATA/USERS.DAT"},
      {"c:\\bbs\\data\\users.dat", "BBS/DATA/USERS.DAT"},
      {"C:\\BBS\\MSGS\\12.MSG", "BBS/MSGS/12.msg"},
      {"C:\\BBS\\\\DATA\\\\USERS.DAT", "BBS/DATA/USERS.DAT"},
      {"C:/BBS/DATA/USERS.DAT", "BBS/DATA/USERS.DAT"},
      {"C:\\BBS\\DATA\\", "BBS/DATA/"},
      {"C:\\BBS\\DATA\\LONGFILENAME.EXTENSION", "BBS/DATA/longfilename.extension"},
      {"C:\\BBS\\DATA\\NewFile.Txt", "BBS/DATA/NewFile.Txt"},
      {"C:\\bbs\\NoDir\\Sub\\x.TXT", "BBS/NoDir/Sub/x.TXT"},
      {"C:\\BBS\\DATA\\..\\MSGS\\12.MSG", "BBS/DATA/../MSGS/12.msg"},
  };
  for (const PathCase& c : cases) {
    Result<std::string> host = ToHostPath(c.dos);
    ASSERT_TRUE(host.ok()) << c.dos;
    EXPECT_EQ(host.value(), Host(c.host)) << c.dos;
  }
}

TEST_F(DosPath, AmongSeveralSpellingsTheFirstInByteOrderWins) {
  // Short names are found by trying spellings, long ones by reading the directory: same answer.
  Put("BBS/MSGS/7.msg", "");
  Put("BBS/MSGS/7.Msg", "");
  Put("BBS/MSGS/hi-water.mrk", "");
  Put("BBS/MSGS/Hi-Water.Mrk", "");
  // Both 7.Msg and 7.msg match 7.MSG. 'M' sorts before 'm' in byte order, so 7.Msg wins.
  EXPECT_EQ(ToHostPath("C:\\BBS\\MSGS\\7.MSG").value(), Host("BBS/MSGS/7.Msg"));
  EXPECT_EQ(ToHostPath("C:\\BBS\\MSGS\\HI-WATER.MRK").value(), Host("BBS/MSGS/Hi-Water.Mrk"));
  EXPECT_EQ(ToHostPath("C:\\BBS\\MSGS\\7.msg").value(), Host("BBS/MSGS/7.msg")) << "the exact spelling first";
  // Nothing here matches and the name has no letters to vary, so it comes back unchanged and
  // without an error.
  EXPECT_EQ(ToHostPath("C:\\BBS\\MSGS\\12345").value(), Host("BBS/MSGS/12345"));
}

TEST_F(DosPath, AbsoluteAndRelativeHostPaths) {
  std::string lowerAbsolute = root_ + "/bbs/data/users.dat";
  EXPECT_EQ(ToHostPath(lowerAbsolute).value(), Host("BBS/DATA/USERS.DAT"));
  EXPECT_EQ(ToHostPath(root_ + "//BBS///MSGS/12.MSG").value(), Host("BBS/MSGS/12.msg"));

  std::filesystem::current_path(Host("BBS"));
  // A relative path stays relative: the result is not prefixed with the drive's or the current
  // directory, and a leading "./" survives.
  EXPECT_EQ(ToHostPath("data\\users.dat").value(), "DATA/USERS.DAT");
  EXPECT_EQ(ToHostPath(".\\MSGS\\12.MSG").value(), "./MSGS/12.msg");
  EXPECT_EQ(ToHostPath("NEW.TXT").value(), "NEW.TXT");
}

TEST_F(DosPath, DriveLetterIsUpperCasedAndADriveDirectoryWithTrailingSlashJoinsCleanly) {
  ::setenv("DRAVELON_DRIVE_D", (root_ + "/BBS/").c_str(), 1);
  // The variable's value ends in a slash, and the expected path has just one slash between BBS and
  // DATA.
  EXPECT_EQ(ToHostPath("d:\\data\\users.dat").value(), Host("BBS/DATA/USERS.DAT"));
  ::unsetenv("DRAVELON_DRIVE_D");
}

TEST_F(DosPath, UnmappedDriveIsPathNotFoundWithOneHintNamingTheVariable) {
  ::unsetenv("DRAVELON_DRIVE_Q");
  testing::internal::CaptureStderr();
  Result<std::string> first = ToHostPath("Q:\\BBS\\USERS.DAT");
  // Both lookups run inside one capture, so the comparison of first and last occurrence below
  // covers them together. The lower-case letter must count as the same drive.
  Result<std::string> second = ToHostPath("q:\\OTHER.DAT");
  std::string hint = testing::internal::GetCapturedStderr();
  EXPECT_EQ(first.error(), dos::PathNotFound);
  EXPECT_EQ(second.error(), dos::PathNotFound);
  EXPECT_NE(hint.find("DRAVELON_DRIVE_Q"), std::string::npos) << hint;
  EXPECT_EQ(hint.find("DRAVELON_DRIVE_Q"), hint.rfind("DRAVELON_DRIVE_Q")) << "hint repeated: " << hint;
  // An empty variable maps nothing either.
  ::setenv("DRAVELON_DRIVE_Q", "", 1);
  EXPECT_EQ(ToHostPath("Q:\\X").error(), dos::PathNotFound);
  ::unsetenv("DRAVELON_DRIVE_Q");
}

// Each way a file comes into being names it as DOS would: an emulator running the board opens an
// upper-case host name at once, a lower-case one not until its directory cache is refreshed.
TEST_F(DosPath, CreatedFileTakesAnExistingMatchesSpellingOrElseUpperCase) {
  Put("BBS/TEXT/TOPXFER.ANS", "old");
  Put("BBS/TEXT/hi-water.mrk", "mark");
  ASSERT_TRUE(File::Create("C:\\BBS\\TEXT\\topxfer.ans").ok());
  ASSERT_TRUE(File::Create("C:\\BBS\\TEXT\\bday.ans").ok());
  ASSERT_TRUE(File::Create("c:\\bbs\\text\\USERS.IDX").ok());
  ASSERT_TRUE(File::OpenOrCreate("C:\\BBS\\TEXT\\dvu.log", OpenMode{}).ok());
  // A replacement also keeps the spelling it finds: the file stays hi-water.mrk although the call
  // names it in upper case.
  ReplacementFile mark = ReplacementFile::Begin("C:\\BBS\\TEXT\\HI-WATER.MRK").value();
  ASSERT_TRUE(mark.Commit().ok());
  ReplacementFile bulletin = ReplacementFile::Begin("C:\\BBS\\TEXT\\toppost.ans").value();
  ASSERT_TRUE(bulletin.Commit().ok());
  // Six names show that no second spelling of an existing file was made. The lower-case name comes
  // last because capitals sort first in byte order.
  EXPECT_EQ(Names("BBS/TEXT"), (std::vector<std::string>{"BDAY.ANS", "DVU.LOG", "TOPPOST.ANS", "TOPXFER.ANS",
                                                        "USERS.IDX", "hi-water.mrk"}));
  // Create emptied the existing file, so "old" is gone.
  EXPECT_EQ(Get("BBS/TEXT/TOPXFER.ANS"), "");
}

// The split falls after the last separator, or after the drive's colon when there is none, so the
// two parts joined give the path again. C:1.MSG splits into "C:" and "1.MSG".
TEST(DosNames, DirectoryAndNameParts) {
  struct Case {
    const char* path;
    const char* directory;
    const char* name;
  } cases[] = {
      {"C:\\BBS\\*.MSG", "C:\\BBS\\", "*.MSG"}, {"C:\\BBS\\", "C:\\BBS\\", ""}, {"C:1.MSG", "C:", "1.MSG"},
      {"USERS.DAT", "", "USERS.DAT"},           {"/srv/bbs/x", "/srv/bbs/", "x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DirectoryPart(c.path), c.directory) << c.path;
    EXPECT_EQ(NamePart(c.path), c.name) << c.path;
  }
}

TEST(DosNames, SameNameIgnoresAsciiCaseOnly) {
  EXPECT_TRUE(SameDosName("Hi-WATER.MRK", "hi-water.mrk"));
  EXPECT_FALSE(SameDosName("HI-WATER.MRK", "HI-WATER.MR"));
  EXPECT_FALSE(SameDosName("\x84.MSG", "\x8E.MSG"));   // CP437 letters are not folded
}

TEST(DosNames, WildcardsMatchAsOnDos) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.MSG", "12.msg", true},   {"*.MSG", "12.MSGX", false}, {"*.MSG", "MSG", false},
      {"*.*", "README", true},     {"*.*", "a.b.c", true},      {"*", "a.b", true},
      {"?.DAT", "A.DAT", true},    {"?.DAT", "AB.DAT", false},  {"??.MSG", "1.MSG", true},
      {"1.MSG", "1.msg", true},    {"*.", "README", true},      {"*.", "A.B", false},
      {"A*B", "AXXB", true},       {"A*B", "AXXC", false},      {"*1*", "219.MSG", true},
      {"NOTES.*", "NOTES", true},  {"?", "", true},             {"A?C", "A.C", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesDosPattern(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
  }
}

// Unlike ToHostPath, FullPath removes ".", ".." and the trailing separator. The drive letter
// becomes upper case while the directory names keep the caller's spelling, and ".." stops at the
// drive's root.
TEST_F(DosPath, FullPathKeepsDrivePathsAndResolvesRelativeOnes) {
  EXPECT_EQ(FullPath("C:\\BBS\\MSGS\\").value(), "C:\\BBS\\MSGS");
  EXPECT_EQ(FullPath("c:\\bbs\\.\\x\\..\\MSGS").value(), "C:\\bbs\\MSGS");
  EXPECT_EQ(FullPath("C:").value(), "C:\\");
  EXPECT_EQ(FullPath("C:\\..\\..").value(), "C:\\");
  EXPECT_EQ(FullPath("/srv//bbs/").value(), "/srv/bbs");
  std::filesystem::current_path(Host("BBS"));
  // Without a drive the answer is a host path below the current directory, and ECHO need not
  // exist.
  EXPECT_EQ(FullPath("MSGS\\ECHO\\").value(), Host("BBS/MSGS/ECHO"));
  EXPECT_EQ(FullPath("..\\BBS").value(), Host("BBS"));
}

TEST_F(DosPath, ChangeDirectoryFindsTheDirectoryAndReportsAMissingOneAs3) {
  ASSERT_TRUE(ChangeDirectory("c:\\bbs\\msgs").ok());
  EXPECT_EQ(CurrentDirectory().value(), Host("BBS/MSGS"));
  ASSERT_TRUE(ChangeDirectory(FullPath("C:\\BBS\\DATA\\").value()).ok());
  EXPECT_EQ(CurrentDirectory().value(), Host("BBS/DATA"));
  EXPECT_EQ(ChangeDirectory("C:\\BBS\\NOWHERE").error(), dos::PathNotFound);
  EXPECT_EQ(ChangeDirectory("C:\\BBS\\DATA\\USERS.DAT").error(), dos::PathNotFound);
  // The two failed changes, one to a missing directory and one to a plain file, leave the process
  // where it was.
  EXPECT_EQ(CurrentDirectory().value(), Host("BBS/DATA"));
}

}  // namespace
}  // namespace host
