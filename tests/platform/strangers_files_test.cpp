// Files and names from outside: the link rule, regular files only and without waiting, names
// found in a folder used inside it, attribute changes never through a link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file.h"
#include "platform/folder.h"
#include "platform/symbolic_links.h"
#include "tests/platform/host_fixture.h"

namespace host {
namespace {

// Sets up files, links and a fifo on the host side of a scratch drive, then reaches them by DOS
// path through File, ReplacementFile, Folder and the attribute and delete calls. After each
// refusal the tests go back to the host side to see that contents, modes and links are as they
// were. Links and files owned by Stranger can only be made by root, so those tests, or the part
// that needs them, are skipped for other users. Stranger has to differ from the user running the
// tests, or the ownership rule would have nothing to refuse.
constexpr uid_t Stranger = 65534;

class StrangersFilesTest : public host_test::ScratchDrive {
 protected:
  // A link owned by another user (needs root); false when it cannot be made so.
  bool StrangersLink(const std::string& target, const std::string& relative) {
    // symlink stores the target as text and does not look for it, so a link to a missing file can
    // be made here too.
    if (::symlink(target.c_str(), Host(relative).c_str()) != 0) return false;
    // lchown changes the owner of the link itself, where chown would follow it and give away the
    // target. Without root the link stays behind, owned by the running user, and the result is
    // false.
    return ::geteuid() == 0 && ::lchown(Host(relative).c_str(), Stranger, Stranger) == 0;
  }
};

// The target belongs to root and the link to Stranger, so the link's owner is neither the target's
// owner nor the running user.
TEST_F(StrangersFilesTest, AStrangersLinkToAnotherOwnersFileIsErrorFiveForEveryUse) {
  Put("OUT/passwd", "root:x:0:0\n");
  SetMode("OUT/passwd", 0644);
  MakeDir("BBS");
  if (!StrangersLink(Host("OUT/passwd"), "BBS/USERS.DAT")) GTEST_SKIP() << "needs root";
  EXPECT_EQ(CheckSymbolicLink(Host("BBS/USERS.DAT")), LinkVerdict::Refused);
  EXPECT_EQ(ClassifyBoardFile(Host("BBS/USERS.DAT")), BoardFileKind::RefusedLink);

  // Reading with DenyNone asks for the least of these calls, and it is refused like the writing
  // ones below.
  EXPECT_EQ(File::Open("C:\\BBS\\USERS.DAT", OpenMode{Access::ReadOnly, Sharing::DenyNone}).error(), dos::AccessDenied);
  // This reports on the latest open, so it has to be asked before the next call.
  EXPECT_TRUE(LastOpenRefusedForGood());
  EXPECT_EQ(File::Open("C:\\BBS\\USERS.DAT", OpenMode{}).error(), dos::AccessDenied);
  EXPECT_EQ(File::Create("C:\\BBS\\USERS.DAT").error(), dos::AccessDenied);
  EXPECT_EQ(File::OpenOrCreate("C:\\BBS\\USERS.DAT", OpenMode{}).error(), dos::AccessDenied);
  EXPECT_EQ(ReplacementFile::Begin("C:\\BBS\\USERS.DAT").error(), dos::AccessDenied);
  EXPECT_EQ(SetAttributes("C:\\BBS\\USERS.DAT", attribute::ReadOnly).error(), dos::AccessDenied);
  EXPECT_EQ(DeleteFile("C:\\BBS\\USERS.DAT").error(), dos::AccessDenied);

  // Create would have emptied the file and the read-only attribute would have taken write bits
  // from 0644, so contents and mode together show that no call got through.
  EXPECT_EQ(Get("OUT/passwd"), "root:x:0:0\n");
  EXPECT_EQ(Mode("OUT/passwd"), 0644u);
  struct stat link {};
  // lstat looks at the link and not at its target, which shows that DeleteFile left the link in
  // place.
  ASSERT_EQ(::lstat(Host("BBS/USERS.DAT").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
}

TEST_F(StrangersFilesTest, ALinkOfTheTargetsOwnerOrOfTheRunningUserIsFollowedAndDeletedItself) {
  Put("OUT/real.ANS", "old");
  MakeDir("BBS");
  ASSERT_EQ(::symlink(Host("OUT/real.ANS").c_str(), Host("BBS/BDAY.ANS").c_str()), 0);   // the running user's
  EXPECT_EQ(CheckSymbolicLink(Host("BBS/BDAY.ANS")), LinkVerdict::Followed);
  // Replacing through a followed link has to put the new text in the link's target; Get on
  // OUT/real.ANS below checks the target directly.
  auto replaced = ReplacementFile::Begin("C:\\BBS\\BDAY.ANS");
  ASSERT_TRUE(replaced.ok());
  ASSERT_TRUE(replaced.value().Write("new").ok());
  ASSERT_TRUE(replaced.value().Commit().ok());
  EXPECT_EQ(Get("OUT/real.ANS"), "new");
  // Deleting takes away the name in BBS only; the target keeps the text just committed.
  ASSERT_TRUE(DeleteFile("C:\\BBS\\BDAY.ANS").ok());
  EXPECT_FALSE(There("BBS/BDAY.ANS"));
  EXPECT_EQ(Get("OUT/real.ANS"), "new");

  // A stranger's link to the stranger's own file.
  Put("OUT/theirs", "theirs");
  // The part above runs for any user; only what follows needs root.
  if (::geteuid() != 0 || ::chown(Host("OUT/theirs").c_str(), Stranger, Stranger) != 0) GTEST_SKIP() << "needs root";
  ASSERT_TRUE(StrangersLink(Host("OUT/theirs"), "BBS/THEIRS.DAT"));
  EXPECT_EQ(CheckSymbolicLink(Host("BBS/THEIRS.DAT")), LinkVerdict::Followed);
  EXPECT_TRUE(File::Open("C:\\BBS\\THEIRS.DAT", OpenMode{Access::ReadOnly, Sharing::DenyNone}).ok());
  // A stranger's link to nothing creates nothing.
  ASSERT_TRUE(StrangersLink(Host("OUT/missing"), "BBS/NEW.DAT"));
  // A missing target has no owner to compare with the link's, so the link is not followed to
  // create one.
  EXPECT_EQ(File::OpenOrCreate("C:\\BBS\\NEW.DAT", OpenMode{}).error(), dos::AccessDenied);
  EXPECT_FALSE(There("OUT/missing"));
}

TEST_F(StrangersFilesTest, AFifoOrAFolderWhereAFileIsExpectedIsErrorFiveAtOnce) {
  // This makes MAIL as well, which mkfifo on the next line needs.
  MakeDir("MAIL/4.MSG");
  ASSERT_EQ(::mkfifo(Host("MAIL/3.MSG").c_str(), 0600), 0);
  for (const char* name : {"C:\\MAIL\\3.MSG", "C:\\MAIL\\4.MSG"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(File::Open(name, OpenMode{Access::ReadOnly, Sharing::DenyNone}).error(), dos::AccessDenied);
    EXPECT_TRUE(LastOpenRefusedForGood()) << "a retry would wait for nothing";
    // Opening a fifo for writing with no reader normally blocks, and with O_NONBLOCK fails with
    // ENXIO; both must come out here as error 5, without a wait.
    EXPECT_EQ(File::Open(name, OpenMode{Access::WriteOnly, Sharing::DenyNone}).error(), dos::AccessDenied);
    EXPECT_EQ(File::Create(name).error(), dos::AccessDenied);
    EXPECT_EQ(ReplacementFile::Begin(name).error(), dos::AccessDenied);
    EXPECT_EQ(DeleteFile(name).error(), dos::AccessDenied);
  }
  EXPECT_EQ(ClassifyBoardFile(Host("MAIL/3.MSG")), BoardFileKind::NotAFile);
  EXPECT_EQ(ClassifyBoardFile(Host("MAIL/4.MSG")), BoardFileKind::Folder);
  EXPECT_TRUE(There("MAIL/3.MSG"));
}

TEST_F(StrangersFilesTest, ANameFoundInAFolderIsUsedInsideItNeverAsAPath) {
  Put("KEEP.MSG", "keep");
  Put("DATA/KEEP.MSG", "keep");
  // Backslash, colon and escape are ordinary bytes in a Linux file name, so each of these is one
  // file in MAIL, though the first three read as DOS paths to the KEEP.MSG files above.
  const std::string names[] = {"..\\KEEP.MSG", "C:\\DATA\\KEEP.MSG", "\\DATA\\KEEP.MSG", "\x1b[2J:.MSG"};
  for (const std::string& name : names) Put("MAIL/" + name, "a stranger's");
  Result<Folder> folder = Folder::Open("C:\\MAIL\\");
  ASSERT_TRUE(folder.ok());
  EXPECT_EQ(folder.value().HostPath(), Host("MAIL"));
  auto found = folder.value().Find("*.MSG");
  ASSERT_TRUE(found.ok());
  ASSERT_EQ(found.value().size(), 4u);
  for (const DirectoryEntry& entry : found.value()) {
    SCOPED_TRACE(entry.name);
    auto file = folder.value().OpenFile(entry.name, OpenMode{Access::ReadOnly, Sharing::DenyNone});
    ASSERT_TRUE(file.ok());
    // The name is joined to the folder unchanged: the first one gives MAIL/..\KEEP.MSG, a file
    // inside MAIL.
    EXPECT_EQ(file.value().HostPath(), Host("MAIL/" + entry.name));
    ASSERT_TRUE(folder.value().SetAttributes(entry.name, attribute::ReadOnly).ok());
    EXPECT_EQ(folder.value().Delete(entry.name).error(), dos::AccessDenied);   // read-only now
    // The attribute has to be cleared again, or the delete below would fail as the one above did.
    ASSERT_TRUE(folder.value().SetAttributes(entry.name, 0).ok());
    ASSERT_TRUE(folder.value().Delete(entry.name).ok());
  }
  EXPECT_EQ(Names("MAIL"), std::vector<std::string>{});
  EXPECT_EQ(Get("KEEP.MSG"), "keep");
  EXPECT_EQ(Get("DATA/KEEP.MSG"), "keep");
  // The owner's write bit is still set, so the read-only attribute went to the entry in MAIL and
  // not to the file its name spells.
  EXPECT_EQ(Mode("DATA/KEEP.MSG") & 0200u, 0200u);
  // A name with a slash cannot be an entry of the folder, so it is answered as not found.
  EXPECT_EQ(folder.value().Delete("../KEEP.MSG").error(), dos::FileNotFound);
  EXPECT_EQ(Folder::Open("C:\\NOWHERE").error(), dos::PathNotFound);
}

// Attribute 0 means writable, so following the link would add write permission to a file of mode
// 0400.
TEST_F(StrangersFilesTest, AnAttributeChangeOfALinkNeverReachesAnotherOwnersTarget) {
  Put("OUT/shadow", "secret");
  SetMode("OUT/shadow", 0400);
  MakeDir("MAIL");
  if (!StrangersLink(Host("OUT/shadow"), "MAIL/3.MSG")) GTEST_SKIP() << "needs root";
  Result<Folder> folder = Folder::Open("C:\\MAIL");
  ASSERT_TRUE(folder.ok());
  EXPECT_EQ(folder.value().SetAttributes("3.MSG", 0).error(), dos::AccessDenied);
  EXPECT_EQ(folder.value().Delete("3.MSG").error(), dos::AccessDenied);
  EXPECT_EQ(Mode("OUT/shadow"), 0400u);
  EXPECT_EQ(Get("OUT/shadow"), "secret");
}

}  // namespace
}  // namespace host
