// dvu's program-wide state, kept in this one place.
#include "utilities/shell/dvu_state.h"

namespace dvu {

ProgramState& State() {
  static ProgramState state;
  return state;
}

}  // namespace dvu
