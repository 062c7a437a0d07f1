/*
 * Keeps the shared scroll bar and view state in step with the window. A resize recomputes the
 * scroll range from the data count and drawable width, a scroll change repaints every graph, and
 * View > Initialize resets offset, zoom and position.
 */
#include "app/view_commands.h"

#include <cstdlib>

#include "store/store.h"
#include "store/view_state.h"

namespace lumetra {

// -1 means no scroll change has repainted yet, so the first change always repaints and clears the
// cursor.
std::int32_t LastScrollPos = -1;

void FormResize(int paint_box1_width) {
  // 40 pixels of the box hold no data columns. Example: a 1000-wide box with 1200 samples gives
  // DispWidth 960 and a scroll maximum of 240.
  DispWidth = paint_box1_width - 40;
  if (ScrollBar1.visible) {
    if (DataCount <= DispWidth) {
      ScrollBar1.position = 0;
      ScrollBar1.visible = false;
    } else {
      ScrollBar1.max = DataCount - DispWidth;
      if (ScrollBar1.position > ScrollBar1.max) ScrollBar1.position = ScrollBar1.max;
    }
  } else if (DataCount > DispWidth) {
    ScrollBar1.max = DataCount - DispWidth;
    ScrollBar1.position = 0;
    ScrollBar1.visible = true;
  }
}

void ScrollBar1Change(std::int32_t position, UserInterface& ui) {
  ScrollBar1.position = position;
  if (SamplesPerPixel == 1 || LastScrollPos == -1) {
    CursorIndex = -1;
  } else if (std::abs(position - LastScrollPos) < SamplesPerPixel) {
    return;
  }
  ui.Repaint(kAllGraphs);
  LastScrollPos = position;
}

void I1Click(UserInterface& ui) {
  if (VertOffset == 0 && SamplesPerPixel == 1 && ScrollBar1.visible && ScrollBar1.position == 0)
    return;
  VertOffset = 0;
  SamplesPerPixel = 1;
  TimeGrid = CalcTimeGrid();
  ScrollBar1.position = 0;
  ui.Repaint(kAllGraphs);
}

}  // namespace lumetra
