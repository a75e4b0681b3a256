// The board-busy flag and the run flag. The run flag belongs to the process that holds it, so
// each case runs its program side in a child process.
#include "platform/board_flags.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <functional>

#include "platform/process.h"
#include "platform/terminal.h"
#include "tests/platform/host_fixture.h"

namespace host {
namespace {

class BoardFlags : public host_test::ScratchDrive {
 protected:
  void SetUp() override {
    // The scratch drive has to exist before a directory can be made on it.
    ScratchDrive::SetUp();
    MakeDir("BBS");
  }
  void TearDown() override {
    // The environment belongs to the whole process and children inherit it, so a variable left set
    // would reach the next test.
    for (const char* name : {"DRAVELON_BUSY_FLAG", "DRAVELON_RUN_FLAG", "DRAVELON_BUSY_WAIT"}) ::unsetenv(name);
    ScratchDrive::TearDown();
  }

  // Runs body in a child; its exit status (the body's result, or 128 + the signal that ended it).
  static int InChild(const std::function<int()>& body, const std::function<void(pid_t)>& meanwhile = nullptr) {
    // The child works on a copy of the memory; its exit status is the way its result gets back,
    // which is why the bodies return small numbers.
    pid_t child = ::fork();
    // Exiting here also keeps the child from returning into the test runner and running the
    // remaining tests a second time.
    if (child == 0) std::exit(body());   // as a program ends: the exit handlers run
    // Runs in the parent while the child is alive. It has to come before the wait, which would
    // otherwise block on a child that ends only by a signal.
    if (meanwhile) meanwhile(child);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // The child's side: EnterBoard, then what the flag file held while it ran (1 when not entered).
  int EnterAndCheck(const std::string& expectedReport = {}, int expectedAnnouncements = 0) {
    // The results tell the failures apart: 10 is a wrong number of announcements, 11 a refusal
    // with another report, 12 a flag file without this process's id.
    int announced = 0;
    BoardEntry entry = EnterBoard([&](const std::string&) { ++announced; });
    if (announced != expectedAnnouncements) return 10;
    if (!entry.entered) return entry.report == expectedReport ? 1 : 11;
    if (Environment("DRAVELON_RUN_FLAG").empty()) return 0;
    return Get("BBS/DRAVELON.RUN") == std::to_string(::getpid()) + "\r\n" ? 0 : 12;
  }
};

TEST_F(BoardFlags, UnsetVariablesMeanNoFlag) {
  EXPECT_EQ(InChild([&] { return EnterAndCheck(); }), 0);
  EXPECT_EQ(Names("BBS"), std::vector<std::string>{});
}

TEST_F(BoardFlags, TheRunFlagHoldsTheProcessIdWhileItRunsAndGoesAtEveryEnd) {
  ::setenv("DRAVELON_RUN_FLAG", "C:\\BBS\\dravelon.run", 1);
  EXPECT_EQ(InChild([&] { return EnterAndCheck(); }), 0);
  EXPECT_FALSE(There("BBS/DRAVELON.RUN")) << "removed at the end";

  // The child writes one byte here once it has entered. Without that the signal could arrive
  // before the flag is taken, and the file checks would prove nothing.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  auto holdUntilSignalled = [&] {
    terminal::InstallExitHandlers(nullptr);
    if (!EnterBoard([](const std::string&) {}).entered) return 1;
    char byte = 'r';
    if (::write(ready[1], &byte, 1) != 1) return 1;
    // A handled signal makes pause return, hence the loop.
    for (;;) ::pause();
  };
  auto endBy = [&](int signalNumber) {
    // The signal number is copied because the returned function is called after endBy has ended;
    // the pipe lives in the test body and can be taken by reference.
    return [&, signalNumber](pid_t child) {
      char byte = 0;
      ASSERT_EQ(::read(ready[0], &byte, 1), 1);
      ::kill(child, signalNumber);
    };
  };
  EXPECT_EQ(InChild(holdUntilSignalled, endBy(SIGTERM)), 128 + SIGTERM);
  EXPECT_FALSE(There("BBS/DRAVELON.RUN")) << "removed at a signal";
  // SIGKILL can't be caught, so no handler removes the file. The kernel does drop the dead
  // process's locks.
  EXPECT_EQ(InChild(holdUntilSignalled, endBy(SIGKILL)), 128 + SIGKILL);
  EXPECT_TRUE(There("BBS/DRAVELON.RUN")) << "nothing runs at SIGKILL";
  EXPECT_EQ(InChild([&] { return EnterAndCheck(); }), 0) << "the dead run's flag is taken over";
  EXPECT_FALSE(There("BBS/DRAVELON.RUN"));
}

TEST_F(BoardFlags, ARunFlagThatAnotherRunHoldsIsWaitedForAndGivenUpOn) {
  ::setenv("DRAVELON_RUN_FLAG", "C:\\BBS\\DRAVELON.RUN", 1);
  ::setenv("DRAVELON_BUSY_WAIT", "0", 1);
  Put("BBS/DRAVELON.RUN", "4242\r\n");
  // A flock belongs to the open file, so a new open in the child conflicts with it even though the
  // child also inherits this descriptor.
  int held = ::open(Host("BBS/DRAVELON.RUN").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const std::string report = "Another run (process 4242) still holds C:\\BBS\\DRAVELON.RUN after 0 seconds: nothing done.";
  EXPECT_EQ(InChild([&] { return EnterAndCheck(report); }), 1);
  // The run that gave up must leave the holder's id in place.
  EXPECT_EQ(Get("BBS/DRAVELON.RUN"), "4242\r\n");
  ::close(held);
}

TEST_F(BoardFlags, TheBusyFlagIsWaitedForWithOneLineThenGivenUpOnWithoutTakingTheRunFlag) {
  ::setenv("DRAVELON_BUSY_FLAG", "C:\\BBS\\BUSY.FLG", 1);
  ::setenv("DRAVELON_RUN_FLAG", "C:\\BBS\\DRAVELON.RUN", 1);
  ::setenv("DRAVELON_BUSY_WAIT", "1", 1);
  Put("BBS/busy.flg", "up");   // DOS names have no case
  const std::string report = "The board stayed busy for 1 seconds (C:\\BBS\\BUSY.FLG): nothing done.";
  EXPECT_EQ(InChild([&] { return EnterAndCheck(report, 1); }), 1);
  // Only the busy flag is there, so no run flag was created before giving up.
  EXPECT_EQ(Names("BBS"), std::vector<std::string>{"busy.flg"});
  std::filesystem::remove(Host("BBS/busy.flg"));
  EXPECT_EQ(InChild([&] { return EnterAndCheck(); }), 0);
}

}  // namespace
}  // namespace host
