// torvanic's program-wide state, kept in this one place.
#include "actions/torvanic_state.h"

namespace torvanic {

ProgramState& State() {
  static ProgramState state;
  return state;
}

}  // namespace torvanic
