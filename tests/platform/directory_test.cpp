// Directory search: DOS wildcards without regard to case, and the attribute mask.
#include "platform/directory.h"

#include <gtest/gtest.h>

#include "platform/file.h"
#include "tests/platform/host_fixture.h"

namespace host {
namespace {

// Checks FindFiles against real files in a scratch directory that serves as drive C:. The tests
// lay out files by host name, search with a DOS pattern and compare what comes back, in order, so
// the sort order is pinned along with the matches. A result that succeeds with an empty list means
// that nothing matched, while a bad directory gives an error. Searches without a drive depend on
// the current directory, which has to be changed before the call.
class FindFilesTest : public host_test::ScratchDrive {};

std::vector<std::string> NamesOf(const std::vector<DirectoryEntry>& entries) {
  std::vector<std::string> names;
  for (const DirectoryEntry& entry : entries) names.push_back(entry.name);
  return names;
}

TEST_F(FindFilesTest, MaskAddsHiddenSystemAndDirectoryEntriesAndReadOnlyFilesAreAlwaysFound) {
  Put("MAIL/1.MSG", "one");
  Put("MAIL/2.msg", "two!");
  Put("MAIL/3.MSG", "hidden");
  Put("MAIL/4.MSG", "system");
  Put("MAIL/5.MSG", "read-only");
  Put("MAIL/NOTES.TXT", "notes");
  MakeDir("MAIL/SUB.MSG");
  // Hidden and system live in an extended attribute, which some file systems cannot store, so the
  // test is skipped there.
  if (!SetDosAttribute("MAIL/3.MSG", "0x2") || !SetDosAttribute("MAIL/4.MSG", "0x4")) {
    GTEST_SKIP() << "no extended attributes here";
  }
  SetMode("MAIL/5.MSG", 0444);

  struct Case {
    std::uint8_t mask;
    std::vector<std::string> names;
  } cases[] = {
      {0, {"1.MSG", "2.msg", "5.MSG"}},
      {attribute::ReadOnly, {"1.MSG", "2.msg", "5.MSG"}},
      {attribute::Hidden, {"1.MSG", "2.msg", "3.MSG", "5.MSG"}},
      {attribute::ReadOnly | attribute::Hidden | attribute::System, {"1.MSG", "2.msg", "3.MSG", "4.MSG", "5.MSG"}},
      {attribute::Directory, {"1.MSG", "2.msg", "5.MSG", "SUB.MSG"}},
  };
  for (const Case& c : cases) {
    // The directory is spelled in lower case on purpose: it must still find MAIL.
    Result<std::vector<DirectoryEntry>> found = FindFiles("C:\\mail\\*.MSG", c.mask);
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(NamesOf(found.value()), c.names) << "mask " << int(c.mask);
  }

  // 0x16 is hidden 0x02, system 0x04 and directory 0x10. Seven entries come back: five messages,
  // then NOTES.TXT at index 5 and SUB.MSG at index 6.
  std::vector<DirectoryEntry> all = FindFiles("C:\\MAIL\\*.*", 0x16).value();
  ASSERT_EQ(all.size(), 7u);
  EXPECT_EQ(all[1].name, "2.msg");
  EXPECT_EQ(all[1].size, 4);
  EXPECT_EQ(all[1].attributes, 0);
  EXPECT_EQ(all[2].attributes, attribute::Hidden);
  EXPECT_EQ(all[3].attributes, attribute::System);
  EXPECT_EQ(all[4].attributes, attribute::ReadOnly);
  EXPECT_EQ(all[6].name, "SUB.MSG");
  EXPECT_EQ(all[6].attributes, attribute::Directory);
}

TEST_F(FindFilesTest, PatternsMatchAsOnDosAndOrderIsByName) {
  Put("ECHO/10.MSG", "");
  Put("ECHO/9.msg", "");
  Put("ECHO/HI-WATER.MRK", "");
  Put("ECHO/README", "");
  Put("ECHO/ab.MSG", "");
  Put("ECHO/AA.MSG", "");
  // Names sort as text, not as numbers: 10.MSG comes before 9.msg because '1' is less than '9'.
  EXPECT_EQ(NamesOf(FindFiles("C:\\ECHO\\*.msg").value()), (std::vector<std::string>{"10.MSG", "9.msg", "AA.MSG", "ab.MSG"}));
  EXPECT_EQ(NamesOf(FindFiles("C:\\ECHO\\?.MSG").value()), std::vector<std::string>{"9.msg"});
  EXPECT_EQ(NamesOf(FindFiles("C:\\ECHO\\hi-water.mrk").value()), std::vector<std::string>{"HI-WATER.MRK"});
  // The pattern *.* also takes README, which has no dot, hence six.
  EXPECT_EQ(FindFiles("C:\\ECHO\\*.*").value().size(), 6u);
  EXPECT_TRUE(FindFiles("C:\\ECHO\\*.TXT").value().empty());
}

TEST_F(FindFilesTest, SearchesRelativeToTheCurrentDirectoryWithoutDotEntries) {
  Put("ECHO/1.MSG", "");
  MakeDir("ECHO/SUB");
  std::filesystem::current_path(Host("ECHO"));
  EXPECT_EQ(NamesOf(FindFiles("*.*", attribute::Directory).value()), (std::vector<std::string>{"1.MSG", "SUB"}));
  EXPECT_EQ(NamesOf(FindFiles("*", attribute::Directory).value()), (std::vector<std::string>{"1.MSG", "SUB"}));
}

TEST_F(FindFilesTest, MissingDirectoryIsPathNotFound) {
  Put("ECHO/1.MSG", "");
  EXPECT_EQ(FindFiles("C:\\NOWHERE\\*.MSG").error(), dos::PathNotFound);
  // A plain file used as a directory counts as a missing path, not a missing file.
  EXPECT_EQ(FindFiles("C:\\ECHO\\1.MSG\\*.MSG").error(), dos::PathNotFound);
}

}  // namespace
}  // namespace host
