// The graphs' own state back at start-up, for tests that link the graphs.
#pragma once

#include "graphs/navigation.h"
#include "graphs/trace.h"
#include "program.h"

namespace lumetra::test {

inline void ResetProgramWithGraphs() {
  ResetProgram();
  graphs::LastScrollPos = -1;
  graphs::PlotHeight = 0;
  graphs::LeftDragging = false;
  graphs::DragAxis = -1;
  graphs::TraceCache::Instance().Invalidate();
}

}  // namespace lumetra::test
