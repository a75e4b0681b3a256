// DOS files on the host: open and create rules, sharing locks, exact reads and writes, records,
// files replaced whole, attributes, deleting and renaming.
#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <sys/wait.h>

#include "tests/platform/host_fixture.h"

namespace host {
namespace {

// Exercises file access under DOS rules on real host files: opening, creating, locking, fixed-size
// records, whole-file replacement, attributes, deletion and renaming. A File or RecordFile works
// through a handle until it is closed, while a ReplacementFile collects its writes apart from the
// old file until Commit puts them in place. Results carry DOS error numbers, and many tests look
// at the directory afterwards to show that a refused call changed nothing and left no temporary.
// Denials that Linux would not make by itself, such as deleting a read-only file, are checked as
// part of the contract.
constexpr OpenMode ReadWriteDenyNone = OpenMode::FromDosByte(0x42);
// The low bits of a DOS open byte give the access, 0 for reading and 2 for both ways, and the high
// digit gives the sharing mode, 4 for deny-none. So 0x40 is read-only and 0x42 is read/write, both
// deny-none.
constexpr OpenMode ReadOnlyDenyNone = OpenMode::FromDosByte(0x40);

std::size_t OpenDescriptors() {
  std::size_t count = 0;
  // The iterator's own descriptor is counted as well, so a count means something just when
  // compared with another from this function.
  for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

class Files : public host_test::ScratchDrive {
 protected:
  void SetUp() override {
    ScratchDrive::SetUp();
    MakeDir("BBS/DATA");
  }
};

TEST_F(Files, OpenNeverCreatesAndTellsAMissingFileFromAMissingDirectory) {
  EXPECT_EQ(File::Open("C:\\BBS\\DATA\\USERS.DAT", ReadWriteDenyNone).error(), dos::FileNotFound);
  EXPECT_EQ(File::Open("C:\\BBS\\NODIR\\USERS.DAT", ReadWriteDenyNone).error(), dos::PathNotFound);
  // Linux lets a directory be opened for reading, so this refusal has to be made on purpose.
  EXPECT_EQ(File::Open("C:\\BBS\\DATA", ReadOnlyDenyNone).error(), dos::AccessDenied);   // a directory
  // None of the failed opens may leave a new file behind.
  EXPECT_EQ(Names("BBS/DATA"), std::vector<std::string>{});
}

TEST_F(Files, ReadsAndWritesExactlyAndReportsShortReadsAs100) {
  Put("BBS/DATA/F.DAT", "0123456789");
  Result<File> opened = File::Open("c:\\bbs\\data\\f.dat", ReadWriteDenyNone);
  ASSERT_TRUE(opened.ok());
  File file = std::move(opened).value();
  EXPECT_EQ(file.HostPath(), Host("BBS/DATA/F.DAT"));
  char buffer[8] = {};
  ASSERT_TRUE(file.Read(buffer, 4).ok());
  EXPECT_EQ(std::string(buffer, 4), "0123");
  ASSERT_TRUE(file.Seek(8).ok());
  // Two bytes remain after position 8, so an exact read of four fails. ReadSome below is the call
  // that accepts fewer.
  EXPECT_EQ(file.Read(buffer, 4).error(), dos::ShortRead);
  ASSERT_TRUE(file.Seek(12).ok());   // past the end: the gap reads as zeros, as on DOS
  ASSERT_TRUE(file.Write("AB", 2).ok());
  EXPECT_EQ(file.Size().value(), 14);
  // The file is now 14 bytes long. From position 4 that leaves ten: eight, then two, then 0, which
  // marks the end and is not an error.
  ASSERT_TRUE(file.Seek(4).ok());
  EXPECT_EQ(file.ReadSome(buffer, 8).value(), 8u);
  EXPECT_EQ(file.ReadSome(buffer, 8).value(), 2u);
  EXPECT_EQ(file.ReadSome(buffer, 8).value(), 0u);
  ASSERT_TRUE(file.Seek(3).ok());
  // Truncate cuts at the current position, here 3, which leaves "012".
  ASSERT_TRUE(file.Truncate().ok());
  ASSERT_TRUE(file.Close().ok());
  EXPECT_EQ(Get("BBS/DATA/F.DAT"), "012");
}

TEST_F(Files, CallsOnAClosedFileAre103) {
  // A default-constructed File holds no handle and must answer like one that was closed.
  File never;
  char byte = 0;
  EXPECT_EQ(never.Read(&byte, 1).error(), dos::FileNotOpen);
  EXPECT_EQ(never.Write(&byte, 1).error(), dos::FileNotOpen);
  EXPECT_EQ(never.Seek(0).error(), dos::FileNotOpen);
  EXPECT_EQ(never.Size().error(), dos::FileNotOpen);
  EXPECT_EQ(never.Truncate().error(), dos::FileNotOpen);
  Put("BBS/DATA/F.DAT", "x");
  File file = File::Open("C:\\BBS\\DATA\\F.DAT", ReadWriteDenyNone).value();
  ASSERT_TRUE(file.Close().ok());
  // Closing twice is reported as an error rather than passed over.
  EXPECT_EQ(file.Close().error(), dos::FileNotOpen);
  EXPECT_EQ(file.Read(&byte, 1).error(), dos::FileNotOpen);
}

TEST_F(Files, WritingThroughAReadOnlyOpenAndOpeningAReadOnlyFileForWritingAreDenied) {
  Put("BBS/DATA/F.DAT", "keep");
  File reader = File::Open("C:\\BBS\\DATA\\F.DAT", ReadOnlyDenyNone).value();
  // The host answers EBADF to a write through a read-only descriptor, a value the errno table
  // lists as 6 for other operations; callers expect 5 here.
  EXPECT_EQ(reader.Write("xx", 2).error(), dos::AccessDenied);
  ASSERT_TRUE(reader.Close().ok());
  File writer = File::Open("C:\\BBS\\DATA\\F.DAT", OpenMode{Access::WriteOnly, Sharing::DenyNone}).value();
  char byte = 0;
  EXPECT_EQ(writer.Read(&byte, 1).error(), dos::AccessDenied);
  ASSERT_TRUE(writer.Close().ok());

  SetMode("BBS/DATA/F.DAT", 0444);   // the DOS read-only attribute; also holds for root
  EXPECT_EQ(File::Open("C:\\BBS\\DATA\\F.DAT", ReadWriteDenyNone).error(), dos::AccessDenied);
  // Create would empty the file, so the read-only check must come before that. The contents are
  // compared at the end.
  EXPECT_EQ(File::Create("C:\\BBS\\DATA\\F.DAT").error(), dos::AccessDenied);
  EXPECT_EQ(File::OpenOrCreate("C:\\BBS\\DATA\\F.DAT", ReadWriteDenyNone).error(), dos::AccessDenied);
  EXPECT_TRUE(File::Open("C:\\BBS\\DATA\\F.DAT", ReadOnlyDenyNone).ok());
  EXPECT_EQ(Get("BBS/DATA/F.DAT"), "keep");
}

TEST_F(Files, SharingModesConflictAsFlockLocks) {
  Put("BBS/DATA/F.DAT", "x");
  // Deny-none, deny-write and compatibility act as a shared lock, deny-read and deny-all as an
  // exclusive one. Two shared locks coexist; any pair with an exclusive one conflicts, whichever
  // came first.
  struct Case {
    Sharing first, second;
    bool secondOpens;
  } cases[] = {
      {Sharing::DenyNone, Sharing::DenyNone, true},        {Sharing::DenyNone, Sharing::Compatibility, true},
      {Sharing::DenyWrite, Sharing::DenyNone, true},       {Sharing::Compatibility, Sharing::DenyWrite, true},
      {Sharing::DenyNone, Sharing::DenyAll, false},        {Sharing::DenyAll, Sharing::DenyNone, false},
      {Sharing::DenyRead, Sharing::Compatibility, false},  {Sharing::DenyAll, Sharing::DenyAll, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "first " << int(c.first) << " second " << int(c.second));
    // An flock lock belongs to the open file description, so two separate opens conflict even
    // within one process and no child is needed.
    Result<File> first = File::Open("C:\\BBS\\DATA\\F.DAT", OpenMode{Access::ReadWrite, c.first});
    ASSERT_TRUE(first.ok());
    // Counted while the first handle is open, so a refused second open must bring the count back
    // to exactly this number.
    std::size_t descriptors = OpenDescriptors();
    Result<File> second = File::Open("C:\\BBS\\DATA\\F.DAT", OpenMode{Access::ReadOnly, c.second});
    EXPECT_EQ(second.ok(), c.secondOpens);
    if (!c.secondOpens) {
      EXPECT_EQ(second.error(), dos::AccessDenied);
      EXPECT_EQ(OpenDescriptors(), descriptors) << "the refused descriptor stays open";
    }
  }
  // Once the holder has closed, the file opens again.
  EXPECT_TRUE(File::Open("C:\\BBS\\DATA\\F.DAT", OpenMode{Access::ReadWrite, Sharing::DenyAll}).ok());
}

TEST_F(Files, CreateEmptiesOnlyAFileItCanLockAndOpenOrCreateCreatesOnlyMissingFiles) {
  Put("BBS/DATA/HELD.DAT", "held by another program");
  File holder = File::Open("C:\\BBS\\DATA\\HELD.DAT", OpenMode{Access::ReadWrite, Sharing::DenyAll}).value();
  // The lock has to be won before the file is emptied. If opening truncated it at once, the
  // holder's data would be lost even though the call failed.
  EXPECT_EQ(File::Create("C:\\BBS\\DATA\\HELD.DAT").error(), dos::AccessDenied);
  EXPECT_EQ(File::OpenOrCreate("C:\\BBS\\DATA\\HELD.DAT", ReadWriteDenyNone).error(), dos::AccessDenied);
  EXPECT_EQ(Get("BBS/DATA/HELD.DAT"), "held by another program");

  // Starts as true so that the false expected after opening OLD.DAT proves the flag was written.
  bool created = true;
  Put("BBS/DATA/OLD.DAT", "old");
  File old = File::OpenOrCreate("C:\\BBS\\DATA\\old.dat", ReadWriteDenyNone, &created).value();
  EXPECT_FALSE(created);
  EXPECT_EQ(old.Size().value(), 3);
  File fresh = File::OpenOrCreate("C:\\BBS\\DATA\\NEW.DAT", ReadWriteDenyNone, &created).value();
  EXPECT_TRUE(created);
  EXPECT_EQ(fresh.Size().value(), 0);
  EXPECT_EQ(File::OpenOrCreate("C:\\BBS\\NODIR\\NEW.DAT", ReadWriteDenyNone, &created).error(), dos::PathNotFound);
  // A missing directory is reported and not made on the way.
  EXPECT_FALSE(There("BBS/NODIR"));

  // The handle named old is still open deny-none, so Create has to get along with a shared lock.
  // The returned File is a temporary and closes at the end of the statement.
  File::Create("C:\\BBS\\DATA\\OLD.DAT").value();
  EXPECT_EQ(Get("BBS/DATA/OLD.DAT"), "");
}

TEST_F(Files, OpenOrCreateLeavesAnUnreadableFileAsItIs) {
  Put("BBS/DATA/SECRET.DAT", "secret");
  // The file may be written but not read, so a read/write open fails although the file exists.
  // That failure must not be taken for a missing file and lead to creating or emptying it.
  SetMode("BBS/DATA/SECRET.DAT", 0200);
  auto openOrCreate = [] { return File::OpenOrCreate("C:\\BBS\\DATA\\SECRET.DAT", ReadWriteDenyNone).error(); };
  if (::geteuid() != 0) {
    EXPECT_EQ(openOrCreate(), dos::AccessDenied);
  } else {
    // Root reads every file: try it as an ordinary user in a child process.
    for (const char* dir : {"", "/BBS", "/BBS/DATA"}) ::chmod((root_ + dir).c_str(), 0755);
    // Giving up root cannot be undone, so a child does it and the test process keeps its rights.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The group has to change first, since after setuid the process may no longer change it.
      // Exit status 99 marks a failed switch; otherwise the status carries the DOS error number
      // back to the parent.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
      ::_exit(openOrCreate());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 99) GTEST_SKIP() << "cannot become an ordinary user";
    EXPECT_EQ(WEXITSTATUS(status), dos::AccessDenied);
  }
  // Reading is allowed again so that the contents can be compared.
  SetMode("BBS/DATA/SECRET.DAT", 0600);
  EXPECT_EQ(Get("BBS/DATA/SECRET.DAT"), "secret");
  EXPECT_EQ(Names("BBS/DATA"), std::vector<std::string>{"SECRET.DAT"});
}

// ---- Record files

TEST_F(Files, RecordFilesIgnoreATrailingPartialRecordAndReadNothingPastTheEnd) {
  Put("BBS/DATA/R.DAT", "AAAABBBBCCCCDD");   // three 4-byte records and two bytes more
  RecordFile file = RecordFile::Open("C:\\BBS\\DATA\\R.DAT", ReadWriteDenyNone, 4).value();
  // 14 bytes divided by 4 gives three whole records; the two left over do not count.
  EXPECT_EQ(file.RecordCount().value(), 3);
  char record[4];
  ASSERT_TRUE(file.ReadRecord(2, record).ok());
  EXPECT_EQ(std::string(record, 4), "CCCC");
  // ReadRecord moves to the record it is given and leaves the position just after it, so reading
  // record 2 ends at 3.
  EXPECT_EQ(file.RecordPosition().value(), 3);
  // Record 3 would start at byte 12, where two of its four bytes exist.
  EXPECT_EQ(file.ReadRecord(3, record).error(), dos::ShortRead);   // the partial record
  EXPECT_EQ(file.ReadRecord(4, record).error(), dos::ShortRead);   // past the end
  ASSERT_TRUE(file.WriteRecord(1, "bbbb").ok());
  // The position counts in records, so truncating at 2 keeps eight bytes and drops CCCC along with
  // the partial DD.
  ASSERT_TRUE(file.Seek(2).ok());
  ASSERT_TRUE(file.Truncate().ok());
  EXPECT_EQ(file.RecordCount().value(), 2);
  ASSERT_TRUE(file.Close().ok());
  EXPECT_EQ(Get("BBS/DATA/R.DAT"), "AAAAbbbb");
}

TEST_F(Files, RecordFileOpenedReadOnlyRefusesWrites) {
  Put("BBS/DATA/R.DAT", "AAAA");
  RecordFile file = RecordFile::Open("C:\\BBS\\DATA\\R.DAT", ReadOnlyDenyNone, 4).value();
  EXPECT_EQ(file.WriteRecord(0, "ZZZZ").error(), dos::AccessDenied);
  ASSERT_TRUE(file.Close().ok());
  EXPECT_EQ(Get("BBS/DATA/R.DAT"), "AAAA");
}

// ---- Files replaced whole

TEST_F(Files, ReplacementCommitKeepsPermissionsAndLeavesNoTemporary) {
  Put("BBS/DATA/users.idx", "old index");
  SetMode("BBS/DATA/users.idx", 0640);
  ReplacementFile replacement = ReplacementFile::Begin("C:\\BBS\\DATA\\USERS.IDX").value();
  ASSERT_TRUE(replacement.Write("new").ok());
  EXPECT_EQ(Get("BBS/DATA/users.idx"), "old index") << "the old file stays until the commit";
  ASSERT_TRUE(replacement.Commit().ok());
  EXPECT_EQ(Get("BBS/DATA/users.idx"), "new");
  // The new contents arrive in another file, so the old permissions must be carried over; the
  // umask alone would not give 0640 from the usual 0666.
  EXPECT_EQ(Mode("BBS/DATA/users.idx"), 0640u);
  EXPECT_EQ(Names("BBS/DATA"), std::vector<std::string>{"users.idx"});
  // A commit uses the replacement up, so a second one finds nothing open.
  EXPECT_EQ(replacement.Commit().error(), dos::FileNotOpen);
}

TEST_F(Files, ReplacementWithoutCommitLeavesTheOldFile) {
  Put("BBS/DATA/RUMOR.DAT", "old");
  {
    ReplacementFile replacement = ReplacementFile::Begin("C:\\BBS\\DATA\\RUMOR.DAT").value();
    ASSERT_TRUE(replacement.Write("half written").ok());
    // Both objects are destroyed at the closing brace, but the temporary now belongs to moved
    // alone, which removes it because no commit was made.
    ReplacementFile moved = std::move(replacement);   // the move hands the temporary over
  }
  EXPECT_EQ(Get("BBS/DATA/RUMOR.DAT"), "old");
  EXPECT_EQ(Names("BBS/DATA"), std::vector<std::string>{"RUMOR.DAT"});
}

TEST_F(Files, ReplacementCreatesAMissingFileAndRefusesAReadOnlyOne) {
  ReplacementFile replacement = ReplacementFile::Begin("C:\\BBS\\DATA\\bday.ans").value();
  ASSERT_TRUE(replacement.Write("x").ok());
  ASSERT_TRUE(replacement.Commit().ok());
  EXPECT_EQ(Get("BBS/DATA/BDAY.ANS"), "x");
  // The umask can be read just by setting it, so it is set to 0 and put straight back.
  mode_t mask = ::umask(0);
  ::umask(mask);
  // A new file gets the usual permissions: with a umask of 022 that is 0644, not the tighter mode
  // a temporary file often has.
  EXPECT_EQ(Mode("BBS/DATA/BDAY.ANS"), 0666u & ~mask);

  SetMode("BBS/DATA/BDAY.ANS", 0444);
  // A host rename needs write permission on the directory, not on the file it replaces, so a
  // read-only target must be refused explicitly.
  EXPECT_EQ(ReplacementFile::Begin("C:\\BBS\\DATA\\BDAY.ANS").error(), dos::AccessDenied);
  EXPECT_EQ(ReplacementFile::Begin("C:\\BBS\\NODIR\\X.ANS").error(), dos::PathNotFound);
  EXPECT_EQ(Names("BBS/DATA"), std::vector<std::string>{"BDAY.ANS"});
}

TEST_F(Files, ReplacementKeepsOwnerDosAttributesAndALinksTarget) {
  Put("BBS/DATA/TOPPOST.ANS", "old");
  Put("BBS/REAL/USERS.IDX", "old index");
  std::filesystem::create_symlink(Host("BBS/REAL/USERS.IDX"), Host("BBS/DATA/USERS.IDX"));
  // Remembered instead of skipping, so that the owner and link checks still run where attributes
  // cannot be stored.
  bool attributes = SetDosAttribute("BBS/DATA/TOPPOST.ANS", "0x2");
  bool root = ::geteuid() == 0;
  // Giving a file to another owner takes root, so the owner is changed and checked just in that
  // case.
  if (root) {
    ASSERT_EQ(::chown(Host("BBS/DATA/TOPPOST.ANS").c_str(), 65534, 65534), 0);
  }

  ReplacementFile bulletin = ReplacementFile::Begin("C:\\BBS\\DATA\\TOPPOST.ANS").value();
  ASSERT_TRUE(bulletin.Write("new").ok());
  ASSERT_TRUE(bulletin.Commit().ok());
  struct stat status {};
  ASSERT_EQ(::stat(Host("BBS/DATA/TOPPOST.ANS").c_str(), &status), 0);
  if (root) {
    EXPECT_EQ(status.st_uid, 65534u);
  }
  if (attributes) {
    EXPECT_EQ(GetAttributes("C:\\BBS\\DATA\\TOPPOST.ANS").value(), attribute::Hidden);
  }

  ReplacementFile index = ReplacementFile::Begin("C:\\BBS\\DATA\\USERS.IDX").value();
  ASSERT_TRUE(index.Write("new index").ok());
  ASSERT_TRUE(index.Commit().ok());
  // Renaming onto the link would replace the link itself. The commit must go to the file it points
  // to, and the temporary must not stay in that directory either.
  EXPECT_TRUE(std::filesystem::is_symlink(Host("BBS/DATA/USERS.IDX")));
  EXPECT_EQ(Get("BBS/REAL/USERS.IDX"), "new index");
  EXPECT_EQ(Names("BBS/REAL"), std::vector<std::string>{"USERS.IDX"});
}

// ---- Attributes, deleting, renaming

TEST_F(Files, AttributesComeFromTheWriteBitAndTheDosAttribute) {
  Put("BBS/DATA/H.MSG", "h");
  if (!SetDosAttribute("BBS/DATA/H.MSG", "0x22")) GTEST_SKIP() << "no extended attributes here";
  Put("BBS/DATA/R.MSG", "r");
  SetMode("BBS/DATA/R.MSG", 0444);
  // 0x22 is archive 0x20 plus hidden 0x02.
  EXPECT_EQ(GetAttributes("C:\\BBS\\DATA\\h.msg").value(), attribute::Hidden | attribute::Archive);
  // Read-only comes from the missing write permission; this file was given no DOS attribute.
  EXPECT_EQ(GetAttributes("C:\\BBS\\DATA\\R.MSG").value(), attribute::ReadOnly);
  EXPECT_EQ(GetAttributes("C:\\BBS\\DATA").value(), attribute::Directory);
  EXPECT_EQ(GetAttributes("C:\\BBS\\DATA\\NONE.MSG").error(), dos::FileNotFound);

  // Setting replaces the whole set instead of adding to it, so archive disappears.
  ASSERT_TRUE(SetAttributes("C:\\BBS\\DATA\\H.MSG", attribute::Hidden).ok());
  EXPECT_EQ(GetAttributes("C:\\BBS\\DATA\\H.MSG").value(), attribute::Hidden);
  char stored[16] = {};
  ssize_t length = ::getxattr(Host("BBS/DATA/H.MSG").c_str(), "user.DOSATTRIB", stored, sizeof stored);
  // The value is stored as text with its terminating zero, so "0x2" takes four bytes. A failed
  // read has a negative length and becomes an empty string, which then fails the comparison.
  EXPECT_EQ(std::string(stored, length > 0 ? static_cast<std::size_t>(length) : 0), std::string("0x2", 4));
  // The two parts are kept apart: system goes into the stored attribute, while read-only clears
  // the owner's write bit, as the mode check below shows.
  ASSERT_TRUE(SetAttributes("C:\\BBS\\DATA\\H.MSG", attribute::System | attribute::ReadOnly).ok());
  EXPECT_EQ(GetAttributes("C:\\BBS\\DATA\\H.MSG").value(), attribute::System | attribute::ReadOnly);
  EXPECT_EQ(Mode("BBS/DATA/H.MSG") & 0200u, 0u);
  ASSERT_TRUE(SetAttributes("C:\\BBS\\DATA\\H.MSG", 0).ok());
  ASSERT_TRUE(SetAttributes("C:\\BBS\\DATA\\R.MSG", 0).ok());
  EXPECT_EQ(GetAttributes("C:\\BBS\\DATA\\H.MSG").value(), 0);
  EXPECT_EQ(GetAttributes("C:\\BBS\\DATA\\R.MSG").value(), 0);
  // With no attributes left the stored value is removed altogether, not written as zero, so the
  // lookup fails with -1.
  EXPECT_EQ(::getxattr(Host("BBS/DATA/H.MSG").c_str(), "user.DOSATTRIB", nullptr, 0), -1);
}

TEST_F(Files, DeleteRefusesReadOnlyFilesUntilTheirAttributesAreCleared) {
  Put("BBS/DATA/2.MSG", "m");
  SetMode("BBS/DATA/2.MSG", 0444);
  // Linux deletes a file without regard to its own permissions, so this refusal has to be made
  // before the host call.
  EXPECT_EQ(DeleteFile("C:\\BBS\\DATA\\2.msg").error(), dos::AccessDenied);
  EXPECT_TRUE(There("BBS/DATA/2.MSG"));
  ASSERT_TRUE(SetAttributes("C:\\BBS\\DATA\\2.MSG", 0).ok());
  ASSERT_TRUE(DeleteFile("C:\\BBS\\DATA\\2.msg").ok());
  EXPECT_FALSE(There("BBS/DATA/2.MSG"));
  EXPECT_EQ(DeleteFile("C:\\BBS\\DATA\\2.MSG").error(), dos::FileNotFound);
  EXPECT_EQ(DeleteFile("C:\\BBS\\NODIR\\2.MSG").error(), dos::PathNotFound);
  EXPECT_FALSE(FileExists("C:\\BBS\\DATA\\2.MSG"));
  // A directory is not a file for FileExists, though the path is there.
  EXPECT_FALSE(FileExists("C:\\BBS\\DATA"));
}

TEST_F(Files, RenameNeverReplacesAnExistingFile) {
  Put("BBS/DATA/A.DAT", "a");
  Put("BBS/DATA/B.DAT", "b");
  // A plain POSIX rename would silently replace the target. The check must also ignore case, since
  // b.dat is the existing B.DAT.
  EXPECT_EQ(RenameFile("C:\\BBS\\DATA\\A.DAT", "C:\\BBS\\DATA\\b.dat").error(), dos::AccessDenied);
  EXPECT_EQ(Get("BBS/DATA/B.DAT"), "b");
  ASSERT_TRUE(RenameFile("C:\\BBS\\DATA\\a.dat", "C:\\BBS\\DATA\\C.DAT").ok());
  EXPECT_EQ(Names("BBS/DATA"), (std::vector<std::string>{"B.DAT", "C.DAT"}));
  EXPECT_EQ(RenameFile("C:\\BBS\\DATA\\A.DAT", "C:\\BBS\\DATA\\D.DAT").error(), dos::FileNotFound);
}

}  // namespace
}  // namespace host
