// Threads for work held in memory; signals stay with the main thread.
#include "platform/background_work.h"

#include <signal.h>

#include <system_error>
#include <thread>

namespace host {

std::future<void> RunBeside(std::function<void()> work) {
  static const unsigned processors = std::thread::hardware_concurrency();
  if (processors < 2) return std::async(std::launch::deferred, std::move(work));
  // A new thread takes the signal mask of the thread that starts it.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  std::future<void> started;
  try {
    started = std::async(std::launch::async, work);
  } catch (const std::system_error&) {
    started = std::async(std::launch::deferred, std::move(work));
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

}  // namespace host
