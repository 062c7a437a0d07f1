// The graphs' view state that commands set and the graphs read.
#pragma once

#include <cstdint>
#include <string>

namespace lumetra {

inline constexpr std::int32_t kDesignDispWidth = 896 - 40;

extern std::int32_t DispWidth;  // plot columns: the main graph's width minus 40
extern std::int32_t SamplesPerPixel;
extern std::int32_t MaxSamplesPerPixel;
extern std::int32_t TimeGrid;     // seconds between time-grid lines
extern std::int32_t CursorIndex;  // -1: no cursor
extern std::int32_t VertOffset;
extern std::string StatusBarText;

struct SCROLLBAR_STATE {
  bool visible = false;
  std::int32_t max = 0;
  std::int32_t position = 0;
};
// What the scroll bar below the graphs shows; the window mirrors it into its ScrollBar1.
extern SCROLLBAR_STATE ScrollState;

// The first record shown: the scroll position while the bar is visible, else 0.
inline std::int32_t ViewStart() { return ScrollState.visible ? ScrollState.position : 0; }

// Seconds between grid lines for the current period and zoom: about 100 columns apart.
std::int32_t CalcTimeGrid();

}  // namespace lumetra
