// The program as just started, for every case.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "processing/signals.h"
#include "store/store.h"

namespace lumetra::test {

// The core's own reset, and the processing switches that only tests change.
inline void ResetProgram() {
  ResetProgramToStart();
  DerivedSignalsWanted = true;
  AverageRecomputePending = false;
}

// The first records of the store as they are now, to show later that a command left every
// byte of them as it was.
class StoreSnapshot {
 public:
  explicit StoreSnapshot(std::int32_t count = DataCount) : records_(DataBuf, DataBuf + count) {}
  bool Unchanged() const {
    const std::vector<DATA_TYPE> now(DataBuf, DataBuf + records_.size());
    return std::memcmp(records_.data(), now.data(), sizeof(DATA_TYPE) * records_.size()) == 0;
  }

 private:
  std::vector<DATA_TYPE> records_;
};

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProgram(); }
  void TearDown() override { ResetProgram(); }
};

}  // namespace lumetra::test
