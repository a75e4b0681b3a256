// dvu made fresh for one fuzz input: its program-wide state as at the start, with the board's
// configuration loaded.
#pragma once

#include "fuzz/fuzz_support.h"
#include "utilities/shell/dvu_state.h"

namespace fuzz {

inline void ResetDvu() {
  dvu::State() = dvu::ProgramState{};
  dvu::State().config = BoardConfig();
}

}  // namespace fuzz
