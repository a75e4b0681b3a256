// Running another program directly: posix_spawn with the arguments as given, waited for.
#include "platform/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "platform/held_interrupts.h"
#include "platform/posix_calls.h"
#include "platform/process.h"
#include "platform/transcript_output.h"

extern char** environ;

namespace host {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat status {};
  return posix::PathStatus(path, &status).ok() && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

Result<std::string> FindProgram(std::string_view name) {
  if (name.empty()) return Status(dos::FileNotFound);
  if (name.find('/') != std::string_view::npos) {
    std::string path(name);
    if (IsExecutableFile(path)) return path;
    return Status(dos::FileNotFound);
  }
  std::string search = Environment("PATH");
  if (search.empty()) search = "/usr/bin:/bin";
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type colon = search.find(':', start);
    std::string directory = search.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    std::string path = (directory.empty() ? std::string(".") : directory) + "/" + std::string(name);
    if (IsExecutableFile(path)) return path;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return Status(dos::FileNotFound);
}

ProgramOutcome RunProgram(const std::string& program, const std::vector<std::string>& arguments, bool quiet) {
  // The program writes to the same standard output: what we wrote must come first.
  std::cout.flush();
  std::fflush(nullptr);
  FlushStandardOutput();

  std::vector<std::string> words;
  words.push_back(program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) return {};
  if (quiet) (void)::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);

  posix_spawnattr_t attributes;
  (void)::posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signalNumber : {SIGINT, SIGQUIT}) {
    struct sigaction current {};
    if (::sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaddset(&defaults, signalNumber);
  }
  HeldInterrupts interrupts;   // the program's while it runs, and ours once it has ended
  (void)::posix_spawnattr_setsigdefault(&attributes, &defaults);
  (void)::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  ProgramOutcome outcome;
  pid_t child = 0;
  if (::posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ) == 0) {
    outcome.started = true;
    int status = 0;
    pid_t waited = 0;
    while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    if (waited == child && WIFEXITED(status)) outcome.exitStatus = WEXITSTATUS(status);
    if (waited == child && WIFSIGNALED(status)) outcome.exitStatus = 128 + WTERMSIG(status);
  }
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&actions);
  interrupts.End();
  return outcome;
}

}  // namespace host
