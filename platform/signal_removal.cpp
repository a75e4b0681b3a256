// Files that an end by signal removes, in fixed slots: a slot is in use once its path is complete.
#include "platform/signal_removal.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace host {
namespace {

constexpr int RemovalSlots = 8;
constexpr std::size_t RemovalPathSize = 4096;
char removalPaths[RemovalSlots][RemovalPathSize];
volatile sig_atomic_t removalUsed[RemovalSlots] = {};

}  // namespace

void RemoveAtSignal(const std::string& hostPath) {
  if (hostPath.size() >= RemovalPathSize) return;
  for (int k = 0; k < RemovalSlots; ++k) {
    if (removalUsed[k]) continue;
    std::memcpy(removalPaths[k], hostPath.c_str(), hostPath.size() + 1);
    std::atomic_signal_fence(std::memory_order_release);   // the path is whole before the handler may read it
    removalUsed[k] = 1;
    return;
  }
}

void ForgetAtSignal(const std::string& hostPath) {
  for (int k = 0; k < RemovalSlots; ++k) {
    if (removalUsed[k] && hostPath == removalPaths[k]) removalUsed[k] = 0;
  }
}

void RemoveFilesAtSignal() {
  for (int k = 0; k < RemovalSlots; ++k) {
    if (removalUsed[k]) (void)::unlink(removalPaths[k]);
  }
}

}  // namespace host
