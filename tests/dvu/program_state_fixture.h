// Fixtures for the tests that change dvu's program-wide state: it is put back as it was when the
// test ends, however it ends, so that a failed assertion leaves nothing for the next test.
#pragma once

#include <gtest/gtest.h>

#include "tests/scratch_folder.h"
#include "utilities/shell/dvu_state.h"

namespace dvu::testing {

class ProgramStateTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = State(); }
  void TearDown() override { State() = saved_; }

 private:
  ProgramState saved_;
};

// The same with a scratch folder as the board's data and message directory.
class ScratchBoardTest : public ProgramStateTest {
 protected:
  void SetUp() override {
    ProgramStateTest::SetUp();
    State().config.DataPath = folder.WithSlash();
    State().config.MessagePath = folder.WithSlash();
  }

  test_support::ScratchFolder folder;
};

}  // namespace dvu::testing
