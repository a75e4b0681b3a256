// Programs beside the board: a file that another process holds open for writing without locks is
// a sharing conflict for each way of writing it; a reader, or a holder that keeps locks, is not.
#include "platform/file_holders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <optional>

#include "platform/file.h"
#include "tests/platform/host_fixture.h"

namespace host {
namespace {

// A child process that opens the file with the given flags (and lock, when one is asked for),
// then holds it until destroyed.
class Holder {
 public:
  Holder(const std::string& path, int flags, int lock) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(release_), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(release_[1]);
      ::close(ready[0]);
      int fd = ::open(path.c_str(), flags);
      if (fd < 0 || (lock != 0 && ::flock(fd, lock | LOCK_NB) != 0)) ::_exit(1);
      char byte = 'r';
      if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
      (void)::read(release_[0], &byte, 1);   // until the parent lets go
      ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1) << "the holder could not open " << path;
    ::close(ready[0]);
  }
  ~Holder() {
    ::close(release_[1]);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

 private:
  pid_t pid_ = -1;
  int release_[2] = {-1, -1};
};

class Holders : public host_test::ScratchDrive {
 protected:
  void SetUp() override {
    ScratchDrive::SetUp();
    Put("BBS/DATA/USERS.DAT", "users");
  }
  void TearDown() override {
    ::unsetenv("DRAVELON_HOLDER_CHECK");
    ScratchDrive::TearDown();
  }

  // Each way of writing the file, and a plain read: true where it went ahead.
  std::vector<bool> Attempts() {
    const char* path = "C:\\BBS\\DATA\\USERS.DAT";
    std::vector<bool> went;
    went.push_back(File::Open(path, OpenMode{Access::ReadOnly, Sharing::DenyNone}).ok());
    went.push_back(File::Open(path, OpenMode{Access::ReadWrite, Sharing::DenyNone}).ok());
    went.push_back(File::Open(path, OpenMode{Access::WriteOnly, Sharing::DenyNone}).ok());
    went.push_back(ReplacementFile::Begin(path).ok());
    return went;
  }
};

TEST_F(Holders, AWriterWithoutLocksStopsEveryWriteButNotAReader) {
  const std::string path = Host("BBS/DATA/USERS.DAT");
  struct Case {
    const char* holder;
    int flags, lock;
    std::vector<bool> went;   // read, read/write, write-only, replace
  } cases[] = {
      {"read/write, no lock (an emulator)", O_RDWR, 0, {true, false, false, false}},
      {"write-only, no lock", O_WRONLY, 0, {true, false, false, false}},
      {"read-only, no lock", O_RDONLY, 0, {true, true, true, true}},
      {"read/write with a shared lock (one of ours, deny-none)", O_RDWR, LOCK_SH, {true, true, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holder);
    Holder holder(path, c.flags, c.lock);
    EXPECT_EQ(Attempts(), c.went);
    {
      HolderScan scan;   // one picture for the function: the same answers
      EXPECT_EQ(Attempts(), c.went);
    }
  }
  {
    Holder holder(path, O_RDWR, 0);
    EXPECT_EQ(DeleteFile("C:\\BBS\\DATA\\USERS.DAT").error(), dos::AccessDenied);
    ::setenv("DRAVELON_HOLDER_CHECK", "off", 1);
  }
  EXPECT_EQ(Get("BBS/DATA/USERS.DAT"), "users");
  EXPECT_TRUE(DeleteFile("C:\\BBS\\DATA\\USERS.DAT").ok());
}

TEST_F(Holders, WithinAScanAConflictIsLookedForAgainOnTheNextTry) {
  const std::string path = Host("BBS/DATA/USERS.DAT");
  std::optional<Holder> holder(std::in_place, path, O_RDWR, 0);
  EXPECT_EQ(File::Open("C:\\BBS\\DATA\\USERS.DAT", OpenMode{}).error(), dos::AccessDenied);   // read afresh
  HolderScan scan;
  EXPECT_EQ(File::Open("C:\\BBS\\DATA\\USERS.DAT", OpenMode{}).error(), dos::AccessDenied);
  holder.reset();
  EXPECT_TRUE(File::Open("C:\\BBS\\DATA\\USERS.DAT", OpenMode{}).ok()) << "the retry sees the holder gone";
}

TEST_F(Holders, ReplaceAndDeleteTakeAnExclusiveLockButNotAgainstTheProgramsOwnHandle) {
  const std::string path = Host("BBS/DATA/USERS.DAT");
  for (int lock : {LOCK_SH, LOCK_EX}) {
    SCOPED_TRACE(lock == LOCK_SH ? "shared lock elsewhere" : "exclusive lock elsewhere");
    Holder holder(path, O_RDONLY, lock);
    EXPECT_EQ(ReplacementFile::Begin("C:\\BBS\\DATA\\USERS.DAT").error(), dos::AccessDenied);
    EXPECT_EQ(DeleteFile("C:\\BBS\\DATA\\USERS.DAT").error(), dos::AccessDenied);
    EXPECT_EQ(Names("BBS/DATA"), std::vector<std::string>{"USERS.DAT"});
  }
  // FSORT reads a listing and replaces it while its own handle is open.
  File own = File::Open("C:\\BBS\\DATA\\USERS.DAT", OpenMode{Access::ReadOnly, Sharing::DenyNone}).value();
  ReplacementFile replacement = ReplacementFile::Begin("C:\\BBS\\DATA\\USERS.DAT").value();
  ASSERT_TRUE(replacement.Write("new").ok());
  ASSERT_TRUE(replacement.Commit().ok());
  EXPECT_EQ(Get("BBS/DATA/USERS.DAT"), "new");
}

}  // namespace
}  // namespace host
