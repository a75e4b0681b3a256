// The process: its parameters and environment, the command processor, the clock and waits.
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>

#include "platform/held_interrupts.h"
#include "platform/standard_error.h"

// Keeps the program's arguments in one shared list, runs a command and waits for its end, and
// reads the clock for dates and times. SetArguments has to run before Arguments or Argument has
// anything to give. RunCommandProcessor flushes output, picks the shell from COMSPEC, works out
// the signal defaults, ignores the keyboard signals here, then spawns and waits;
// DescribeCommandEnd turns the CommandEnd it returns into words.
extern char** environ;

namespace host {
namespace {

// Built on the first call, so the list exists even when another file's static initialiser asks for
// it.
std::vector<std::string>& StoredArguments() {
  static std::vector<std::string> arguments;
  return arguments;
}

void LocalNow(std::tm* parts, long* nanoseconds) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::time_t seconds = now.tv_sec;
  ::localtime_r(&seconds, parts);
  *nanoseconds = now.tv_nsec;
}

}  // namespace

void SetArguments(int argc, char** argv) {
  std::vector<std::string>& arguments = StoredArguments();
  arguments.clear();
  // A null entry is kept as an empty string, so later parameters keep their numbers.
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
}

const std::vector<std::string>& Arguments() { return StoredArguments(); }

std::string Argument(std::size_t index) {
  const std::vector<std::string>& arguments = StoredArguments();
  // Index 0 is turned away before the subtraction, which would wrap it to a huge value; with two
  // arguments, 2 gives the last and 3 gives empty.
  if (index == 0 || index > arguments.size()) return {};
  return arguments[index - 1];
}

std::string Environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value != nullptr ? std::string(value) : std::string();
}

namespace {

CommandEnd RunCommand(std::string_view command, const std::function<void(std::string_view)>* shown) {
  // The command writes to the same standard output: what we wrote must come first.
  std::cout.flush();
  std::fflush(nullptr);

  // COMSPEC is a path, or a program name looked up in PATH.
  std::string comspec = Environment("COMSPEC");
  std::string parameter = comspec.empty() ? std::string(command) : "/c" + std::string(command);
  std::string program = comspec.empty() ? std::string("/bin/sh") : comspec;
  std::string shellName = "sh";
  std::string shellOption = "-c";
  std::vector<char*> argv;
  argv.push_back(comspec.empty() ? shellName.data() : program.data());
  if (comspec.empty()) argv.push_back(shellOption.data());
  argv.push_back(parameter.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attributes;
  if (int failed = ::posix_spawnattr_init(&attributes); failed != 0) return {CommandEnd::Way::NotStarted, failed};
  // The command gets Ctrl-C and Ctrl-\ as the program had them at its start: a signal that the
  // program was started ignoring (a script's background job) stays ignored for it too.
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signalNumber : {SIGINT, SIGQUIT}) {
    struct sigaction current {};
    if (::sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaddset(&defaults, signalNumber);
  }
  (void)::posix_spawnattr_setsigdefault(&attributes, &defaults);
  (void)::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  // The command's output through two pipes, their write ends the command's standard output and
  // standard error, their read ends ours alone.
  int outEnds[2] = {-1, -1};
  int errEnds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  const bool piped = shown != nullptr;
  if (piped) {
    if (::pipe2(outEnds, O_CLOEXEC) != 0 || ::pipe2(errEnds, O_CLOEXEC) != 0) {
      const int failed = errno;
      for (int fd : {outEnds[0], outEnds[1]}) if (fd >= 0) ::close(fd);
      ::posix_spawnattr_destroy(&attributes);
      return {CommandEnd::Way::NotStarted, failed};
    }
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, outEnds[1], 1);
    ::posix_spawn_file_actions_adddup2(&actions, errEnds[1], 2);
  }

  HeldInterrupts interrupts;   // the command's while it runs, and ours once it has ended
  pid_t child = 0;
  int spawned = ::posix_spawnp(&child, program.c_str(), piped ? &actions : nullptr, &attributes, argv.data(), environ);
  ::posix_spawnattr_destroy(&attributes);
  if (piped) {
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(outEnds[1]);
    ::close(errEnds[1]);
  }
  if (spawned != 0) {
    if (piped) {
      ::close(outEnds[0]);
      ::close(errEnds[0]);
    }
    return {CommandEnd::Way::NotStarted, spawned};
  }

  int status = 0;
  if (piped) {
    // What the command writes on its standard error is passed on to ours a line at a time.
    std::string errorLine;
    auto passOn = [&errorLine](std::string_view bytes, bool last) {
      for (char c : bytes) {
        if (c == '\n') {
          if (!errorLine.empty() && errorLine.back() == '\r') errorLine.pop_back();
          PassOnStandardError(errorLine);
          errorLine.clear();
        } else if (errorLine.size() < 4096) {
          errorLine += c;
        }
      }
      if (last && !errorLine.empty()) {
        PassOnStandardError(errorLine);
        errorLine.clear();
      }
    };
    int readers[2] = {outEnds[0], errEnds[0]};
    bool open[2] = {true, true};
    char buffer[4096];
    bool ended = false;
    int readsAfterEnd = 0;
    // Read while the command runs; once it has ended, what is left in the pipes, without waiting.
    while (!ended || open[0] || open[1]) {
      if (!ended) {
        pid_t waited = ::waitpid(child, &status, WNOHANG);
        if (waited == child) {
          ended = true;
          for (int k = 0; k < 2; ++k) {
            if (open[k]) (void)::fcntl(readers[k], F_SETFL, ::fcntl(readers[k], F_GETFL) | O_NONBLOCK);
          }
        } else if (waited < 0 && errno != EINTR) {
          const int failed = errno;
          for (int k = 0; k < 2; ++k) {
            if (open[k]) ::close(readers[k]);
          }
          return {CommandEnd::Way::NotStarted, failed};
        }
      }
      if (!open[0] && !open[1]) {
        if (!ended) {
          pid_t waited = ::waitpid(child, &status, 0);
          if (waited == child) ended = true;
          else if (waited < 0 && errno != EINTR) return {CommandEnd::Way::NotStarted, errno};
        }
        continue;
      }
      bool ready[2] = {open[0], open[1]};
      if (!ended) {
        struct pollfd watch[2] = {{open[0] ? readers[0] : -1, POLLIN, 0}, {open[1] ? readers[1] : -1, POLLIN, 0}};
        if (::poll(watch, 2, 50) <= 0) continue;
        for (int k = 0; k < 2; ++k) ready[k] = open[k] && watch[k].revents != 0;
      }
      for (int k = 0; k < 2; ++k) {
        if (!ready[k]) continue;
        ssize_t got = ::read(readers[k], buffer, sizeof buffer);
        if (got > 0) {
          const std::string_view bytes(buffer, static_cast<std::size_t>(got));
          if (k == 0) (*shown)(bytes);
          else passOn(bytes, false);
          // What a program left running writes after the command's end is not waited for.
          if (ended && ++readsAfterEnd > 256) open[0] = open[1] = false;
          continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN && !ended) continue;
        open[k] = false;   // the end of the pipe, or nothing more left once the command has ended
      }
    }
    ::close(readers[0]);
    ::close(readers[1]);
    passOn({}, true);
  } else {
    for (;;) {
      pid_t waited = ::waitpid(child, &status, 0);
      if (waited == child) break;
      if (waited < 0 && errno != EINTR) return {CommandEnd::Way::NotStarted, errno};
    }
  }
  interrupts.End();
  if (WIFEXITED(status)) return {CommandEnd::Way::Exited, WEXITSTATUS(status)};
  if (WIFSIGNALED(status)) return {CommandEnd::Way::Signalled, WTERMSIG(status)};
  return {CommandEnd::Way::NotStarted, 0};
}

}  // namespace

CommandEnd RunCommandProcessor(std::string_view command) { return RunCommand(command, nullptr); }

CommandEnd RunCommandProcessor(std::string_view command, const std::function<void(std::string_view)>& shown) {
  return RunCommand(command, &shown);
}

std::string DescribeCommandEnd(const CommandEnd& end) {
  switch (end.way) {
    case CommandEnd::Way::Exited:
      return "exit status " + std::to_string(end.number);
    case CommandEnd::Way::Signalled: {
      const char* name = ::strsignal(end.number);
      return "ended by signal " + std::to_string(end.number) + (name != nullptr ? " (" + std::string(name) + ")" : "");
    }
    case CommandEnd::Way::NotStarted:
      break;
  }
  if (end.number == 0) return "cannot be waited for";
  return "cannot start: " + std::string(std::strerror(end.number));
}

DosDate Today() {
  std::tm parts {};
  long nanoseconds = 0;
  LocalNow(&parts, &nanoseconds);
  return DosDate{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_wday};
}

DosTime TimeOfDay() {
  std::tm parts {};
  long nanoseconds = 0;
  LocalNow(&parts, &nanoseconds);
  // 987654321 nanoseconds give 98 hundredths; the division drops the rest, so the result stays
  // within 0 to 99.
  return DosTime{parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(nanoseconds / 10'000'000)};
}

void Wait(int milliseconds) {
  if (milliseconds <= 0) return;
  // 1500 becomes 1 second and 500000000 nanoseconds, as nanosleep refuses a nanosecond part of a
  // full second. An interrupted sleep writes the time left back into the same variable, so the
  // loop sleeps only the remainder.
  struct timespec left {milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1'000'000L};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace host
