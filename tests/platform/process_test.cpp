// The process services: parameters, environment, the command processor, date, time and waits.
#include "platform/process.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>

#include "tests/platform/host_fixture.h"

namespace host {
namespace {

// The program name in argv[0] is not kept as a parameter, so index 0 gives an empty string, as
// does index 3, one past the last.
TEST(Process, ArgumentsAreKeptAndCountedFromOne) {
  char program[] = "d_echo", first[] = "TOSS", second[] = "-S";
  char* argv[] = {program, first, second, nullptr};
  SetArguments(3, argv);
  EXPECT_EQ(Arguments(), (std::vector<std::string>{"TOSS", "-S"}));
  EXPECT_EQ(Argument(1), "TOSS");
  EXPECT_EQ(Argument(2), "-S");
  EXPECT_EQ(Argument(0), "");
  EXPECT_EQ(Argument(3), "");
}

TEST(Process, EnvironmentIsEmptyWhenUnset) {
  ::setenv("DRAVELON_TEST_VALUE", "C:\\BBS", 1);
  EXPECT_EQ(Environment("DRAVELON_TEST_VALUE"), "C:\\BBS");
  ::unsetenv("DRAVELON_TEST_VALUE");
  EXPECT_EQ(Environment("DRAVELON_TEST_VALUE"), "");
}

class CommandProcessor : public host_test::ScratchDrive {
 protected:
  // COMSPEC goes first, since it may name a file in the scratch directory that the base class then
  // removes. Doing it here also covers a test that stops early.
  void TearDown() override {
    ::unsetenv("COMSPEC");
    ScratchDrive::TearDown();
  }
};

// The script writes its parameter count and then the parameters, one to a line. The expected "1"
// shows that "/c" and the command, spaces included, arrive joined as a single parameter.
TEST_F(CommandProcessor, ComspecGetsOneParameterSlashCAndTheCommandAndItsExitCodeComesBack) {
  // A command processor that records how many parameters it got and each of them.
  Put("comspec.sh", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$(dirname \"$0\")/called.txt\"\nexit 3\n");
  // A file made by Put has no execute permission, and without it the script could not be started.
  SetMode("comspec.sh", 0755);
  ::setenv("COMSPEC", Host("comspec.sh").c_str(), 1);
  CommandEnd end = RunCommandProcessor("MAILER EXPORT");
  EXPECT_EQ(end.way, CommandEnd::Way::Exited);
  EXPECT_EQ(end.number, 3);
  EXPECT_FALSE(end.Succeeded());
  EXPECT_EQ(DescribeCommandEnd(end), "exit status 3");
  EXPECT_EQ(Get("called.txt"), "1\n/cMAILER EXPORT\n");
}

TEST_F(CommandProcessor, WithoutComspecTheShellRunsTheCommand) {
  ::unsetenv("COMSPEC");
  // $0 is the name the shell was started under, here plain "sh". The single quotes keep the
  // scratch path one word.
  EXPECT_EQ(RunCommandProcessor("echo \"$0\" > '" + Host("sh.txt") + "'; exit 7").number, 7);
  EXPECT_EQ(Get("sh.txt"), "sh\n");
}

TEST_F(CommandProcessor, InterruptsGetTheirDefaultUnlessTheProgramWasStartedIgnoringThem) {
  ::unsetenv("COMSPEC");
  // $$ is the shell's own process number, so it interrupts itself. "exit 0" is reached only when
  // the signal is ignored, which is what tells the two halves of this test apart.
  CommandEnd signalled = RunCommandProcessor("kill -INT $$; exit 0");
  EXPECT_EQ(signalled.way, CommandEnd::Way::Signalled);
  EXPECT_EQ(signalled.number, SIGINT);
  EXPECT_FALSE(signalled.Succeeded());
  // Searching backwards from position 0 is a test for a prefix; the wording after the bracket is
  // left unchecked.
  EXPECT_EQ(DescribeCommandEnd(signalled).rfind("ended by signal 2 (", 0), 0u) << DescribeCommandEnd(signalled);
  struct sigaction ignore {}, saved {};
  // An ignored signal stays ignored across fork and exec, so the child shell should live through
  // its own interrupt and exit with 0. The saved action is put back afterwards, or later tests
  // would run with SIGINT ignored.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGINT, &ignore, &saved);
  EXPECT_TRUE(RunCommandProcessor("kill -INT $$; exit 0").Succeeded());
  ::sigaction(SIGINT, &saved, nullptr);
}

TEST_F(CommandProcessor, ACommandProcessorThatCannotStartHasNotStarted) {
  ::setenv("COMSPEC", Host("missing-shell").c_str(), 1);
  CommandEnd missing = RunCommandProcessor("anything");
  EXPECT_EQ(missing.way, CommandEnd::Way::NotStarted);
  EXPECT_EQ(missing.number, ENOENT);
  EXPECT_EQ(DescribeCommandEnd(missing), "cannot start: " + std::string(std::strerror(ENOENT)));
  // This file exists but has no execute permission, so the start fails for another reason than a
  // missing file and must still count as not started.
  Put("not-executable", "#!/bin/sh\n");
  SetMode("not-executable", 0644);
  ::setenv("COMSPEC", Host("not-executable").c_str(), 1);
  CommandEnd refused = RunCommandProcessor("anything");
  EXPECT_EQ(refused.way, CommandEnd::Way::NotStarted);
  EXPECT_FALSE(refused.Succeeded());
}

TEST_F(CommandProcessor, OurBufferedOutputComesBeforeTheCommandsOutput) {
  ::unsetenv("COMSPEC");
  // Text already waiting in the buffer belongs to the real standard output and would otherwise
  // land in the file.
  std::fflush(stdout);
  // Keeps the real standard output open under another descriptor, so that it can be put back once
  // descriptor 1 has pointed at the file.
  int saved = ::dup(1);
  int out = ::open(Host("stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(out, 1);
  ::close(out);
  // Neither text is flushed here. If RunCommandProcessor did not flush both stdio and iostream
  // first, "child" would come ahead of them in the file.
  std::printf("before ");
  std::cout << "still before ";
  CommandEnd code = RunCommandProcessor("echo child");
  // Anything still buffered must go out while descriptor 1 is the file, before the real output
  // returns.
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  EXPECT_TRUE(code.Succeeded());
  EXPECT_EQ(Get("stdout.txt"), "before still before child\n");
}

// The clock agrees with the C library's local time, read around the call.
TEST(Clock, TodayAndTimeOfDayAreTheLocalTime) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::time_t before = std::time(nullptr);
    DosDate date = Today();
    DosTime time = TimeOfDay();
    std::time_t after = std::time(nullptr);
    if (before != after) continue;   // a second boundary between the readings: read again
    std::tm local {};
    ::localtime_r(&before, &local);
    EXPECT_EQ(date.year, local.tm_year + 1900);
    EXPECT_EQ(date.month, local.tm_mon + 1);
    EXPECT_EQ(date.day, local.tm_mday);
    EXPECT_EQ(date.weekday, local.tm_wday);
    EXPECT_EQ(time.hour, local.tm_hour);
    EXPECT_EQ(time.minute, local.tm_min);
    EXPECT_EQ(time.second, local.tm_sec);
    EXPECT_GE(time.hundredths, 0);
    EXPECT_LE(time.hundredths, 99);
    return;
  }
  FAIL() << "the clock never stood still for a second";
}

// The five readings are at least 30 ms apart. A second rolling over between them, as in 98, 1, 4,
// does no harm, because the test asks for two different values and not for rising ones.
TEST(Clock, HundredthsMoveWithinASecond) {
  std::vector<int> seen;
  for (int i = 0; i < 5; ++i) {
    seen.push_back(TimeOfDay().hundredths);
    Wait(30);
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_NE(seen.front(), seen.back());
}

TEST(Clock, WaitLastsAtLeastItsTime) {
  // The steady clock cannot be set back, so a change of the system time cannot spoil the
  // measurement.
  auto start = std::chrono::steady_clock::now();
  Wait(60);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
}

}  // namespace
}  // namespace host
