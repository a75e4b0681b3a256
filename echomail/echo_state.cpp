// d_echo's program-wide state, kept in this one place.
#include "echomail/echo_state.h"

namespace echo {

ProgramState& State() {
  static ProgramState state;
  return state;
}

}  // namespace echo
