// Ctrl-C and Ctrl-\ while another program runs in the foreground (a processor command, crashmail):
// they belong to it, and once it has ended they end this program too, as a shell does, instead
// of being taken for a failed command after which the run goes on.
#pragma once

namespace host {

// From construction the two signals are only noted (one the program was started ignoring stays
// ignored); End restores the handlers and, when one came meanwhile, ends the program by it
// through its own handler. The destructor restores the handlers without ending anything.
class HeldInterrupts {
 public:
  HeldInterrupts();
  ~HeldInterrupts();
  HeldInterrupts(const HeldInterrupts&) = delete;
  HeldInterrupts& operator=(const HeldInterrupts&) = delete;

  void End();

 private:
  void Restore();
  bool restored_ = false;
};

}  // namespace host
