// The transcript's gathered output: a fixed buffer, so that the signal handler can write it.
#include "platform/transcript_output.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace host {

namespace {

constexpr std::size_t Capacity = 65536;
char gathered[Capacity];
volatile sig_atomic_t gatheredLength = 0;   // set after the bytes are in place

void WriteWhole(const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t put = ::write(1, bytes, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    bytes += put;
    count -= static_cast<std::size_t>(put);
  }
}

// While the main thread writes, the signal handler must not: it would write the same bytes again.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

}  // namespace

void FlushStandardOutput() {
  if (gatheredLength == 0) return;
  SignalsHeld held;
  WriteWhole(gathered, static_cast<std::size_t>(gatheredLength));
  gatheredLength = 0;
}

void GatherStandardOutput(std::string_view bytes) {
  auto length = static_cast<std::size_t>(gatheredLength);
  if (length + bytes.size() > Capacity) {
    FlushStandardOutput();
    length = 0;
  }
  if (bytes.size() > Capacity) {
    SignalsHeld held;
    WriteWhole(bytes.data(), bytes.size());
    return;
  }
  std::memcpy(gathered + length, bytes.data(), bytes.size());
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gatheredLength = static_cast<sig_atomic_t>(length + bytes.size());
}

void WriteGatheredOutputAtSignal() {
  const sig_atomic_t length = gatheredLength;
  if (length <= 0) return;
  gatheredLength = 0;
  WriteWhole(gathered, static_cast<std::size_t>(length));
}

}  // namespace host
