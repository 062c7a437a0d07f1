/*
 * Turns mouse gestures, scroll bar moves, resizes, keys and menu commands into changes of the
 * shared view state (ScrollState, SamplesPerPixel, VertOffset, CursorIndex, TimeGrid), then asks
 * `ui` to repaint. A drag is recorded at mouse-down, and each later move is measured against that
 * snapshot, not against the previous move; mouse-up ends a left drag. Every zoom change recomputes
 * TimeGrid before repainting. A change to the vertical offset alone repaints only the main graph.
 */
#include "graphs/navigation.h"

#include <algorithm>
#include <cstdlib>

#include "store/store.h"
#include "store/view_state.h"

namespace lumetra::graphs {

std::int32_t LastScrollPos = -1;
std::int32_t PlotHeight = 0;
bool LeftDragging = false;
std::int32_t DragAxis = -1;
std::int32_t DragStartX = 0, DragStartY = 0, DragStartPos = 0, DragStartOffset = 0;
std::int32_t DragStartSamplesPerPixel = 0;

void FormResize(int paint_box1_width) {
  // The 40 pixels are the 20-pixel margins on either side of the plot, which the click and zoom
  // code subtract from x.
  DispWidth = paint_box1_width - 40;
  if (ScrollState.visible) {
    // Once every record fits, the bar hides and the view returns to the first record.
    if (DataCount <= DispWidth) {
      ScrollState.position = 0;
      ScrollState.visible = false;
    } else {
      // The range is counted in records: 1000 records over a 760-column plot give a maximum of
      // 240, and a position beyond it is pulled back.
      ScrollState.max = DataCount - DispWidth;
      if (ScrollState.position > ScrollState.max) ScrollState.position = ScrollState.max;
    }
  } else if (DataCount > DispWidth) {
    ScrollState.max = DataCount - DispWidth;
    ScrollState.position = 0;
    ScrollState.visible = true;
  }
}

void ScrollBar1Change(std::int32_t position, UserInterface& ui) {
  ScrollState.position = position;
  // At one record per column, or before any repaint, every change repaints and clears the cursor.
  // At a coarser zoom, a move smaller than SamplesPerPixel returns without updating LastScrollPos,
  // so steps add up. With 4 per column and a last position of 100, moving to 102 does nothing and
  // moving to 104 repaints.
  if (SamplesPerPixel == 1 || LastScrollPos == -1) {
    CursorIndex = -1;
  } else if (std::abs(position - LastScrollPos) < SamplesPerPixel) {
    return;
  }
  ui.Repaint(kAllGraphs);
  LastScrollPos = position;
}

void I1Click(UserInterface& ui) {
  // The skip needs the bar to be visible, so a recording that fits the plot still repaints.
  if (VertOffset == 0 && SamplesPerPixel == 1 && ScrollState.visible && ScrollState.position == 0)
    return;
  VertOffset = 0;
  SamplesPerPixel = 1;
  TimeGrid = CalcTimeGrid();
  ScrollState.position = 0;
  ui.Repaint(kAllGraphs);
}

void PaintBox1MouseDown(MouseButton button, int x, int y) {
  // A middle press stores the same snapshot without setting LeftDragging; the middle drag zooms
  // instead of panning.
  if (button != kLeftButton && button != kMiddleButton) return;
  DragStartX = x;
  DragStartY = y;
  DragStartPos = ScrollState.position;
  DragStartOffset = VertOffset;
  DragStartSamplesPerPixel = SamplesPerPixel;
  DragAxis = -1;
  if (button == kLeftButton) LeftDragging = true;
}

void PaintBox1MouseMove(unsigned buttons, int x, int y, UserInterface& ui) {
  const bool left = (buttons & kLeftButton) && LeftDragging;
  if (!left && !(buttons & kMiddleButton)) return;
  const int dx = x - DragStartX, dy = y - DragStartY;
  if (DataCount == 0 || (dx == 0 && dy == 0 && DragAxis == -1)) return;
  if (DragAxis == -1) {
    // The axis is fixed once the pointer leaves a 5-pixel square, and a tie goes vertical: dx 6,
    // dy 6 picks vertical.
    if (std::abs(dx) <= 5 && std::abs(dy) <= 5) return;
    DragAxis = std::abs(dx) > std::abs(dy) ? 0 : 1;
  }
  // With both buttons held, the left drag wins.
  if (buttons & kLeftButton) {
    if (!LeftDragging) return;
    if (DragAxis == 0) {
      if (!ScrollState.visible) return;
      // Dragging right shows earlier records, SamplesPerPixel per pixel; 64 bits keep the product
      // from overflowing. Start 500, dx 30, 4 per column gives 380.
      const std::int64_t wanted =
          static_cast<std::int64_t>(DragStartPos) - static_cast<std::int64_t>(dx) * SamplesPerPixel;
      const auto pos =
          static_cast<std::int32_t>(std::clamp<std::int64_t>(wanted, 0, ScrollState.max));
      if (pos != ScrollState.position) ScrollBar1Change(pos, ui);
    } else {
      if (PlotHeight <= 0) return;
      // A drag over the full plot height moves the offset by 100. With PlotHeight 400, dy 100 and
      // a start of 10, the offset becomes 35.
      const int offset = std::clamp(dy * 100 / PlotHeight + DragStartOffset, -100, 100);
      if (offset != VertOffset) {
        VertOffset = offset;
        ui.Repaint(kMainGraph);
      }
    }
    return;
  }
  if (DragAxis != 0) return;
  // Each 50 pixels to the right takes one record per column off. Division truncates toward zero,
  // so −49 to 49 pixels leave the zoom unchanged; start 8 with dx −120 gives 10.
  std::int32_t zoom = DragStartSamplesPerPixel - dx / 50;
  if (zoom < 1)
    zoom = 1;
  else if (zoom > MaxSamplesPerPixel)
    zoom = MaxSamplesPerPixel;
  if (zoom == SamplesPerPixel) return;
  SamplesPerPixel = zoom;
  TimeGrid = CalcTimeGrid();
  ui.Repaint(kAllGraphs);
}

void PaintBox1MouseUp() { LeftDragging = false; }

void PaintBox1DblClick(UserInterface& ui) {
  if (VertOffset == 0) return;
  VertOffset = 0;
  ui.Repaint(kMainGraph);
}

void PaintBox2MouseDown(MouseButton button, int x, int y, int box_height, UserInterface& ui) {
  if (button != kLeftButton || SamplesPerPixel != 1) return;
  // The cursor is set only at one record per column and only inside the margins; the graphs
  // repaint even when the click misses.
  if (20 < x && x < 20 + DispWidth && 20 < y && y < box_height - 20) {
    const std::int64_t index = static_cast<std::int64_t>(ViewStart()) + x - 20;
    if (index < DataCount) CursorIndex = static_cast<std::int32_t>(index);
  }
  ui.Repaint(kAllGraphs);
}

namespace {

// Moves the view to `position` as the scroll bar would, repainting in any case: the zoom
// changed with it.
void ShowFrom(std::int64_t position, UserInterface& ui) {
  ScrollState.position =
      static_cast<std::int32_t>(std::clamp<std::int64_t>(position, 0, ScrollState.max));
  // Later scroll-bar steps are measured from here, so they accumulate from the new view.
  LastScrollPos = ScrollState.position;
  TimeGrid = CalcTimeGrid();
  ui.Repaint(kAllGraphs);
}

// A recording wider than the plot: only then is there anything to zoom or scroll.
bool Navigable() { return DataCount > 0 && ScrollState.visible && DispWidth > 0; }

}  // namespace

std::int32_t WholeRecordingSamplesPerPixel() {
  if (DataCount <= 0 || DispWidth <= 0) return 1;
  // This is a ceiling division: 1000 records over 300 columns give 4 per column.
  return std::max<std::int32_t>(1, (DataCount + DispWidth - 1) / DispWidth);
}

void WholeRecording(UserInterface& ui) {
  if (!Navigable()) return;
  const std::int32_t fit = WholeRecordingSamplesPerPixel();
  if (SamplesPerPixel == fit && ScrollState.position == 0) return;
  // The middle drag may zoom out as far again.
  MaxSamplesPerPixel = std::max(MaxSamplesPerPixel, fit);
  SamplesPerPixel = fit;
  ShowFrom(0, ui);
}

void ZoomAround(std::int64_t samples_per_pixel, int x, UserInterface& ui) {
  if (!Navigable()) return;
  const std::int32_t fit = WholeRecordingSamplesPerPixel();
  const auto spp = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(samples_per_pixel, 1, std::max(MaxSamplesPerPixel, fit)));
  if (spp == SamplesPerPixel) return;
  const std::int64_t column = std::clamp(x - 20, 0, DispWidth - 1);
  // This is the record under the column before the zoom. Starting the view at anchor − column ×
  // spp keeps that record under the column: view start 1000, column 100, 4 per column gives 1400,
  // and at 2 per column the view starts at 1200.
  const std::int64_t anchor = static_cast<std::int64_t>(ViewStart()) + column * SamplesPerPixel;
  MaxSamplesPerPixel = std::max(MaxSamplesPerPixel, spp);
  SamplesPerPixel = spp;
  ShowFrom(anchor - column * spp, ui);
}

void ZoomSteps(int steps, int x, UserInterface& ui) {
  std::int64_t spp = SamplesPerPixel;
  // Positive steps halve and negative steps double. Doubling stops below 2^40, and a halving that
  // reaches 0 is raised to 1 by ZoomAround.
  for (int i = 0; i < steps; ++i) spp /= 2;
  for (int i = 0; i > steps && spp < (std::int64_t{1} << 40); --i) spp *= 2;
  ZoomAround(spp, x, ui);
}

void ZoomStepsCentred(int steps, UserInterface& ui) { ZoomSteps(steps, 20 + DispWidth / 2, ui); }

void ScrollBy(std::int64_t records, UserInterface& ui) {
  if (!Navigable()) return;
  const auto position = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(ScrollState.position + records, 0, ScrollState.max));
  if (position != ScrollState.position) ScrollBar1Change(position, ui);
}

void ScrollTenths(std::int64_t tenths, UserInterface& ui) {
  const std::int64_t page = static_cast<std::int64_t>(DispWidth) * SamplesPerPixel;
  // A tenth of the records on screen, but at least one column's worth: a 760-column plot at 4 per
  // column scrolls 304 records per tenth.
  ScrollBy(std::max<std::int64_t>(page / 10, SamplesPerPixel) * tenths, ui);
}

void ScrollToStart(UserInterface& ui) {
  ScrollBy(-static_cast<std::int64_t>(ScrollState.position), ui);
}

void ScrollToEnd(UserInterface& ui) {
  // The last record at the plot's right edge: at a coarse zoom the scroll range reaches
  // further, past the end of the data.
  const std::int64_t page = static_cast<std::int64_t>(DispWidth) * SamplesPerPixel;
  // For example, 10000 records on 500 columns at 10 per column give 5000, within a range of 9500.
  const std::int64_t end = std::clamp<std::int64_t>(DataCount - page, 0, ScrollState.max);
  ScrollBy(end - ScrollState.position, ui);
}

}  // namespace lumetra::graphs
