// torvanic's program-wide state, kept in this one place.
#pragma once

#include <cstdint>

#include "actions/action_record.h"
#include "common/system_config.h"

namespace torvanic {

// The compile run. Line numbers are counted in 32 bits so that files of more than 65535 lines
// are reported with their true line numbers.
struct CompileState {
  std::uint32_t line = 0;           // every line read, comments included
  int field = 1;                    // 1 ActionName, 2 to 5 ActionText 1 to 4
  ActionRecord action{};            // reused: bytes behind a shorter text keep what a longer one left
  bool error = false;               // a line was too long
  std::uint32_t lastGoodLine = 0;   // the last line of the last action written
  std::uint32_t actions = 0;        // actions written in this run
};

struct ProgramState {
  bbs::SystemConfig config{};       // DRAVELON.CFG of the current directory, never written
  CompileState compile{};
};

ProgramState& State();

}  // namespace torvanic
