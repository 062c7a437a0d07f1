// The program as just started, for every case.
#pragma once

#include <gtest/gtest.h>

#include "processing/signals.h"
#include "store/store.h"

namespace lumetra::test {

// The core's own reset, and the processing switches that only tests change.
inline void ResetProgram() {
  ResetProgramToStart();
  DerivedSignalsWanted = true;
  AverageRecomputePending = false;
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProgram(); }
  void TearDown() override { ResetProgram(); }
};

}  // namespace lumetra::test
