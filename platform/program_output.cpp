// Running another program with its output through a pipe: posix_spawn, both output handles on
// the pipe's writing end, read until the end, then waited for.
#include "platform/program_output.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "platform/held_interrupts.h"
#include "platform/transcript_output.h"

extern char** environ;

namespace host {

ProgramOutcome RunProgramReading(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::function<void(std::string_view)>& sink) {
  std::cout.flush();
  std::fflush(nullptr);
  FlushStandardOutput();

  std::vector<std::string> words;
  words.push_back(program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int pipeEnds[2] = {-1, -1};
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) {
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    return {};
  }
  (void)::posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  (void)::posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
  (void)::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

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
  int spawned = ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
  ::close(pipeEnds[1]);
  if (spawned == 0) {
    outcome.started = true;
    char buffer[8192];
    for (;;) {
      ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      sink(std::string_view(buffer, static_cast<std::size_t>(got)));
    }
    int status = 0;
    pid_t waited = 0;
    while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    if (waited == child && WIFEXITED(status)) outcome.exitStatus = WEXITSTATUS(status);
    if (waited == child && WIFSIGNALED(status)) outcome.exitStatus = 128 + WTERMSIG(status);
  }
  ::close(pipeEnds[0]);
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&actions);
  interrupts.End();
  return outcome;
}

}  // namespace host
