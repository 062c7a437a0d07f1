// The view-state rules the window runs on resize, on a scroll-bar change and for
// View > Initialize. Display-free: they change the view state and ask for repaints.
#pragma once

#include <cstdint>

#include "store/user_interface.h"

namespace lumetra {

// Scroll position at the last repaint caused by the scroll bar; -1 until the first one.
extern std::int32_t LastScrollPos;

// FormResize: the plot width follows the main graph's width, and the scroll range follows it.
void FormResize(int paint_box1_width);

// ScrollBar1Change: the bar moved to `position`. Small steps at a coarse zoom accumulate
// until they move the picture by a whole pixel column.
void ScrollBar1Change(std::int32_t position, UserInterface& ui);

// I1Click, View > Initialize: offset, zoom and scroll position back to their start.
void I1Click(UserInterface& ui);

}  // namespace lumetra
