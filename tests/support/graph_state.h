// The graphs' own state back at start-up, for tests that link the graphs.
#pragma once

#include "graphs/navigation.h"
#include "graphs/trace.h"
#include "program.h"

namespace lumetra::test {

inline void ResetProgramWithGraphs() {
  ResetProgram();
  LastScrollPos = -1;
  PlotHeight = 0;
  LeftDragging = false;
  DragAxis = -1;
  graphs::TraceCache::Instance().Invalidate();
}

}  // namespace lumetra::test
