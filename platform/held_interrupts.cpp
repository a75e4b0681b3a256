// Ctrl-C and Ctrl-\ held while another program runs: noted, then acted on once it has ended.
#include "platform/held_interrupts.h"

#include <signal.h>

namespace host {
namespace {

volatile sig_atomic_t noted = 0;
struct sigaction savedInterrupt {};
struct sigaction savedQuit {};

void Note(int signalNumber) { noted = signalNumber; }

void HoldOne(int signalNumber, struct sigaction* saved) {
  ::sigaction(signalNumber, nullptr, saved);
  if (saved->sa_handler == SIG_IGN) return;   // started ignoring it: stays ignored
  struct sigaction hold {};
  hold.sa_handler = Note;
  hold.sa_flags = SA_RESTART;
  sigemptyset(&hold.sa_mask);
  ::sigaction(signalNumber, &hold, nullptr);
}

}  // namespace

HeldInterrupts::HeldInterrupts() {
  noted = 0;
  HoldOne(SIGINT, &savedInterrupt);
  HoldOne(SIGQUIT, &savedQuit);
}

HeldInterrupts::~HeldInterrupts() { Restore(); }

void HeldInterrupts::Restore() {
  if (restored_) return;
  restored_ = true;
  ::sigaction(SIGINT, &savedInterrupt, nullptr);
  ::sigaction(SIGQUIT, &savedQuit, nullptr);
}

void HeldInterrupts::End() {
  Restore();
  const int signalNumber = noted;
  noted = 0;
  if (signalNumber != 0) ::raise(signalNumber);
}

}  // namespace host
