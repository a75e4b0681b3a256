// The errno to DOS error table, row by row, and "not found" against a missing directory.
#include "platform/dos_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/platform/host_fixture.h"

namespace host {
namespace {

// Pins how errno values become DOS error numbers, which takes the operation into account as well
// as the errno. The table feeds bare values to DosErrorFromErrno. The tests on the scratch drive
// give DosErrorForPath a host path too, since ENOENT alone cannot tell a missing file from a
// missing directory above it.
struct ErrnoCase {
  int errnoValue;
  Operation operation;
  DosError expected;
};

TEST(DosErrors, EachErrnoRowGivesItsDosNumber) {
  // The same errno can give different numbers: EIO is 100 while reading, 101 while writing and 5
  // on open, and ENOENT is 2 on open but 3 for a directory operation.
  const ErrnoCase cases[] = {
      {ENOENT, Operation::Open, 2},      {ENOENT, Operation::Other, 2},      {ENOENT, Operation::Directory, 3},
      {ENOTDIR, Operation::Open, 3},     {ENAMETOOLONG, Operation::Open, 3}, {ELOOP, Operation::Open, 3},
      {EMFILE, Operation::Open, 4},      {ENFILE, Operation::Open, 4},       {EACCES, Operation::Open, 5},
      {EPERM, Operation::Other, 5},      {EROFS, Operation::Open, 5},        {ETXTBSY, Operation::Open, 5},
      {EISDIR, Operation::Open, 5},      {EEXIST, Operation::Open, 5},       {EBUSY, Operation::Other, 5},
      {EWOULDBLOCK, Operation::Lock, 5}, {ENOSPC, Operation::Write, 101},    {EDQUOT, Operation::Write, 101},
      {EFBIG, Operation::Write, 101},    {EBADF, Operation::Other, 6},       {ENOMEM, Operation::Open, 8},
      {EXDEV, Operation::Other, 17},     {EIO, Operation::Read, 100},        {EIO, Operation::Write, 101},
      {EIO, Operation::Open, 5},
      // Errors the table does not know: by what the call was doing.
      {EPROTO, Operation::Read, 100},    {EPROTO, Operation::Write, 101},    {EPROTO, Operation::Open, 5},
  };
  for (const ErrnoCase& c : cases) {
    EXPECT_EQ(DosErrorFromErrno(c.errnoValue, c.operation), c.expected)
        << "errno " << c.errnoValue << " operation " << static_cast<int>(c.operation);
  }
}

class DosErrorsOnDisk : public host_test::ScratchDrive {};

TEST_F(DosErrorsOnDisk, MissingFileIs2AndMissingDirectoryOnTheWayIs3) {
  MakeDir("BBS");
  EXPECT_EQ(DosErrorForPath(ENOENT, Operation::Open, Host("BBS/NOFILE.DAT")), 2);
  EXPECT_EQ(DosErrorForPath(ENOENT, Operation::Open, Host("NODIR/NOFILE.DAT")), 3);
  Put("BBS/PLAIN", "x");   // a file where a directory should be
  // The parent exists but is no directory, so the answer is 3 although ENOENT was passed in.
  EXPECT_EQ(DosErrorForPath(ENOENT, Operation::Open, Host("BBS/PLAIN/NOFILE.DAT")), 3);
  // EACCES keeps its table value 5 even though NODIR is missing; the look at the parent must not
  // override it.
  EXPECT_EQ(DosErrorForPath(EACCES, Operation::Open, Host("NODIR/NOFILE.DAT")), 5);
}

}  // namespace
}  // namespace host
