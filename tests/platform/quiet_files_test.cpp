// Looking at files without touching them: kinds and the owner rule, reads that neither block on
// a FIFO nor move the access time, listings in name order.
#include "platform/quiet_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/scratch_folder.h"

namespace host {
namespace {

// The stream is a temporary, destroyed at the end of the statement, which flushes and closes the
// file. The tests can therefore check its size, times and bytes as soon as this returns. A file
// already there is truncated.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(QuietFiles, Inspect_TellsKindsAndFollowsAllowedLinks) {
  test_support::ScratchFolder folder;
  const std::string file = (folder / "USERS.DAT").string();
  WriteFile(file, "12345");
  ASSERT_EQ(::symlink(file.c_str(), (folder / "LINK").c_str()), 0);
  // A symbolic link stores its target as text without looking it up, so this succeeds although
  // GONE is never created.
  ASSERT_EQ(::symlink((folder / "GONE").c_str(), (folder / "DANGLING").c_str()), 0);
  ASSERT_EQ(::mkfifo((folder / "FIFO").c_str(), 0600), 0);

  struct Case {
    const char* name;
    // The first is the kind of the entry itself, the second that of what it leads to; without a
    // link they are equal.
    EntryKind kind, target;
    // Size of what the entry leads to: LINK expects the 5 bytes of USERS.DAT, not the length of
    // the path stored in the link.
    std::int64_t size;
  };
  const Case cases[] = {
      {"USERS.DAT", EntryKind::Regular, EntryKind::Regular, 5},
      {"LINK", EntryKind::SymbolicLink, EntryKind::Regular, 5},
      {"DANGLING", EntryKind::SymbolicLink, EntryKind::Missing, 0},
      {"FIFO", EntryKind::Other, EntryKind::Other, 0},
      {"NOTHING", EntryKind::Missing, EntryKind::Missing, 0},
  };
  for (const Case& c : cases) {
    const Inspection found = Inspect((folder / c.name).string());
    EXPECT_EQ(found.kind, c.kind) << c.name;
    EXPECT_EQ(found.targetKind, c.target) << c.name;
    EXPECT_EQ(found.size, c.size) << c.name;
  }
  // Our own link to our own file passes the owner rule.
  EXPECT_TRUE(Inspect((folder / "LINK").string()).linkAllowed);
}

TEST(QuietFiles, LinkOwnerRule_OwnerOfBothOrTheRunningUser) {
  const auto me = static_cast<std::uint32_t>(::geteuid());
  // The rule takes bare user ids, so these need no accounts; they only have to differ from the
  // running user and from each other.
  const std::uint32_t other = me + 1000, third = me + 2000;
  EXPECT_TRUE(LinkOwnerRuleHolds(other, other));
  EXPECT_TRUE(LinkOwnerRuleHolds(me, other));
  EXPECT_FALSE(LinkOwnerRuleHolds(other, third));
  // The same pair as the second check, swapped: the running user counts only as the first
  // argument.
  EXPECT_FALSE(LinkOwnerRuleHolds(other, me));
}

// A non-blocking read-only open of a FIFO succeeds even without a writer, so not waiting is not
// enough to pass: the FIFO has to be refused as well.
TEST(QuietFiles, QuietReader_RefusesAFifoWithoutWaiting) {
  test_support::ScratchFolder folder;
  const std::string fifo = (folder / "USERS.IDX").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // No writer holds the FIFO: a blocking open would wait here for ever.
  Result<QuietReader> opened = QuietReader::Open(fifo);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), dos::AccessDenied);
}

TEST(QuietFiles, ReadQuietly_LeavesTheAccessTime) {
  test_support::ScratchFolder folder;
  const std::string file = (folder / "RUMOR.DAT").string();
  WriteFile(file, "oneliners");
  // An access time well before the modification time: a plain read would move it (relatime too).
  const struct timespec times[2] = {{1000000000, 0}, {UTIME_OMIT, 0}};
  // This has to follow WriteFile, whose modification time UTIME_OMIT keeps.
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  // The limit of 4 cuts the nine bytes to "onel".
  Result<std::string> bytes = ReadQuietly(file, 4);
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(bytes.value(), "onel");
  struct stat after {};
  // Asking for the status reads no file data, so the check itself does not move the access time.
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_atim.tv_sec, 1000000000);
}

TEST(QuietFiles, ListQuietly_NamesInOrderWithKinds) {
  test_support::ScratchFolder folder;
  WriteFile((folder / "3.MSG").string(), std::string(190, 'x'));
  WriteFile((folder / "10.MSG").string(), "short");
  ASSERT_EQ(::mkdir((folder / "2.MSG").c_str(), 0755), 0);
  // The predicate chooses which entries are inspected, not which are listed: 2.MSG is turned down,
  // yet comes back with its kind.
  Result<std::vector<ListedEntry>> listed =
      ListQuietly(folder.path().string(), [](std::string_view name) { return name != "2.MSG"; });
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed.value().size(), 3u);
  // Names are ordered as text, not by number: '1' sorts before '2', so 10.MSG comes ahead of
  // 2.MSG.
  EXPECT_EQ(listed.value()[0].name, "10.MSG");
  EXPECT_EQ(listed.value()[1].name, "2.MSG");
  EXPECT_EQ(listed.value()[2].name, "3.MSG");
  EXPECT_EQ(listed.value()[1].kind, EntryKind::Directory);
  EXPECT_FALSE(listed.value()[1].inspected);
  EXPECT_TRUE(listed.value()[0].inspected);
  EXPECT_EQ(listed.value()[0].details.size, 5);
  EXPECT_EQ(listed.value()[2].details.size, 190);
  EXPECT_EQ(ListQuietly((folder / "MISSING").string(), nullptr).error(), dos::PathNotFound);
}

}  // namespace
}  // namespace host
