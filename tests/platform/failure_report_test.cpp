// The run-time failure report on standard error: it names the file call that failed, in full,
// whatever the program did after it.
#include "platform/failure_report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/failure.h"
#include "platform/file.h"
#include "platform/standard_error.h"
#include "tests/platform/host_fixture.h"

namespace host {
namespace {

class RunTimeFailureReport : public host_test::ScratchDrive {
 protected:
  void SetUp() override {
    ScratchDrive::SetUp();
    MakeDir("BBS/MSGS");
    SetProgramName("d_echo");
  }

  std::string ReportFor(DosError number) {
    ::testing::internal::CaptureStderr();
    ReportRunTimeFailure(number);
    return ::testing::internal::GetCapturedStderr();
  }

  std::string Denied(const std::string& name, const std::string& doing, const std::string& relative) {
    return "d_echo: " + name + ": run-time failure: cannot " + doing + " " + Host(relative) +
           ": access denied or in use by another program (DOS error 5)\n";
  }
};

// A delete or rename that fails is the call the report names, with its host path in full even
// when it was asked relative to a folder the program has left since.
TEST_F(RunTimeFailureReport, NamesAFailedDeleteOrRenameInFull) {
  Put("BBS/MSGS/3.MSG", "m");
  Put("BBS/MSGS/4.MSG", "m");
  SetMode("BBS/MSGS/3.MSG", 0444);
  ASSERT_EQ(File::Open("C:\\BBS\\MSGS\\3.MSG", OpenMode{}).error(), dos::AccessDenied);   // an earlier failure

  char here[4096];
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(::chdir(Host("BBS/MSGS").c_str()), 0);
  const Status deleted = DeleteFile("3.MSG");
  ASSERT_EQ(::chdir(here), 0);
  EXPECT_EQ(deleted.error(), dos::AccessDenied);
  EXPECT_EQ(ReportFor(dos::AccessDenied), Denied("3.MSG", "delete", "BBS/MSGS/3.MSG"));

  EXPECT_EQ(RenameFile("C:\\BBS\\MSGS\\4.MSG", "C:\\BBS\\MSGS\\3.MSG").error(), dos::AccessDenied);
  EXPECT_EQ(ReportFor(dos::AccessDenied), Denied("3.MSG", "rename to", "BBS/MSGS/3.MSG"));
}

// A replacement that cannot begin is named, not an earlier failure with the same number.
TEST_F(RunTimeFailureReport, NamesAReplacementThatCannotBegin) {
  ASSERT_EQ(File::Open("D:\\A.DAT", OpenMode{}).error(), dos::PathNotFound);   // drive D: is not mapped
  ASSERT_EQ(ReplacementFile::Begin("D:\\B.DAT").error(), dos::PathNotFound);
  EXPECT_EQ(ReportFor(dos::PathNotFound), "d_echo: B.DAT: run-time failure: cannot replace: no such folder (DOS error 3)\n");
}

// What a destructor's clean-up fails at while the failure ends the program is not its cause.
TEST_F(RunTimeFailureReport, AFailedCleanUpDuringTheFailureLeavesTheCauseNamed) {
  Put("BBS/MSGS/3.MSG", "m");
  SetMode("BBS/MSGS/3.MSG", 0444);
  struct CleanUp {
    ~CleanUp() { (void)DeleteFile("C:\\BBS\\MSGS\\00000000.$$$"); }   // never written: error 2
  };
  try {
    CleanUp partial;
    Check(File::Open("C:\\BBS\\MSGS\\3.MSG", OpenMode{}));
  } catch (const RunTimeFailure& failure) {
    EXPECT_EQ(failure.number, dos::AccessDenied);
  }
  EXPECT_EQ(ReportFor(dos::AccessDenied), Denied("3.MSG", "open", "BBS/MSGS/3.MSG"));
}

}  // namespace
}  // namespace host
