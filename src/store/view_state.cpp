/*
 * Gives the graphs' shared view state its starting values, before any recording sets them, and
 * picks the spacing of the time grid from the sampling period and the zoom.
 */
#include "store/view_state.h"

#include <cmath>

#include "store/store.h"

namespace lumetra {

std::int32_t DispWidth = kDesignDispWidth;
std::int32_t SamplesPerPixel = 1;
std::int32_t MaxSamplesPerPixel = 1;
std::int32_t TimeGrid = 0;
std::int32_t CursorIndex = -1;
std::int32_t VertOffset = 0;
std::string StatusBarText;
SCROLLBAR_STATE ScrollState;

std::int32_t CalcTimeGrid() {
  // The seconds covered by 100 plot columns, rounded down; the first step not below it is taken,
  // e.g. SampleTime 100 with 4 samples per pixel gives 40, hence 60.
  const double raw = std::floor(SampleTime / 1000.0 * SamplesPerPixel * 100);
  // clang-format off
  static constexpr std::int32_t kSteps[] = {
      1,     5,     10,    20,    30,                   // seconds
      60,    300,   600,   1200,  1800,                 // minutes
      3600,  7200,  10800, 14400, 21600, 43200, 86400,  // hours
  };
  // clang-format on
  for (std::int32_t s : kSteps)
    if (raw <= s) return s;
  // Spans beyond a day stay at one line per day.
  return 86400;
}

}  // namespace lumetra
