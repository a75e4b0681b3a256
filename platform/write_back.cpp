// The write-back of new files started beside the main thread (see write_back.h).
#include "platform/write_back.h"

#include <signal.h>

#include <condition_variable>
#include <vector>
#include <mutex>

#include "platform/posix_calls.h"

namespace host {

struct WriteBackStarter::Shared {
  std::mutex guard;
  std::condition_variable changed;
  std::vector<int> queued;
  bool busy = false;       // the thread is starting those it has taken off the queue
  bool idle = false;       // the thread waits for work: only then is it woken
  bool stopping = false;
};

WriteBackStarter::WriteBackStarter() : shared_(std::make_unique<Shared>()) {
  if (std::thread::hardware_concurrency() < 2) return;   // the starts are made in Start then
  // The thread starts with every signal blocked: they stay the main thread's.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    thread_ = std::thread([this] { Work(); });
  } catch (...) {
    // No thread to be had: the starts are made in Start.
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

WriteBackStarter::~WriteBackStarter() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> held(shared_->guard);
    shared_->stopping = true;
  }
  shared_->changed.notify_all();
  thread_.join();
}

void WriteBackStarter::Start(const File& file) {
  if (file.fd_ < 0) return;
  if (!thread_.joinable()) {
    (void)posix::StartWriteBack(file.fd_);
    return;
  }
  bool wake = false;
  {
    std::lock_guard<std::mutex> held(shared_->guard);
    shared_->queued.push_back(file.fd_);
    wake = shared_->idle;
  }
  if (wake) shared_->changed.notify_all();
}

void WriteBackStarter::Drain() {
  if (!thread_.joinable()) return;
  std::unique_lock<std::mutex> held(shared_->guard);
  shared_->changed.wait(held, [this] { return shared_->queued.empty() && !shared_->busy; });
}

void WriteBackStarter::Work() {
  std::vector<int> taken;
  std::unique_lock<std::mutex> held(shared_->guard);
  for (;;) {
    shared_->idle = true;
    shared_->changed.wait(held, [this] { return !shared_->queued.empty() || shared_->stopping; });
    shared_->idle = false;
    if (shared_->queued.empty()) return;   // stopping, with nothing left
    taken.swap(shared_->queued);           // all that is queued, in one hand-over
    shared_->busy = true;
    held.unlock();
    for (int fd : taken) (void)posix::StartWriteBack(fd);
    taken.clear();
    held.lock();
    shared_->busy = false;
    shared_->changed.notify_all();
  }
}

}  // namespace host
