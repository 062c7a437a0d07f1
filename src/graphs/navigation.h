// Scrolling, zooming, the vertical offset and the cursor: the state changes behind the mouse
// on the graphs, the scroll bar, resizing and View > Initialize. Display-free: they change
// the view state and ask for repaints.
#pragma once

#include <cstdint>

#include "store/user_interface.h"

namespace lumetra::graphs {

// Scroll position at the last repaint caused by the scroll bar; -1 until the first one.
extern std::int32_t LastScrollPos;
// The main graph's plot height at its last paint; the vertical drag scales by it.
extern std::int32_t PlotHeight;

// A drag on the main graph.
extern bool LeftDragging;
extern std::int32_t DragAxis;  // -1 undecided, 0 horizontal, 1 vertical
extern std::int32_t DragStartX, DragStartY, DragStartPos, DragStartOffset;
extern std::int32_t DragStartSamplesPerPixel;

enum MouseButton : unsigned { kLeftButton = 1, kRightButton = 2, kMiddleButton = 4 };

// FormResize: the plot width follows the main graph's width, and the scroll range follows it.
void FormResize(int paint_box1_width);

// ScrollBar1Change: the bar moved to `position`. Small steps at a coarse zoom accumulate
// until they move the picture by a whole pixel column.
void ScrollBar1Change(std::int32_t position, UserInterface& ui);

// I1Click, View > Initialize: offset, zoom and scroll position back to their start.
void I1Click(UserInterface& ui);

// The main graph's mouse: `button` is the one pressed, `buttons` those held during a move.
void PaintBox1MouseDown(MouseButton button, int x, int y);
void PaintBox1MouseMove(unsigned buttons, int x, int y, UserInterface& ui);
void PaintBox1MouseUp();
void PaintBox1DblClick(UserInterface& ui);

// A click on the strip or acceleration graph, whose height is `box_height`: the cursor.
void PaintBox2MouseDown(MouseButton button, int x, int y, int box_height, UserInterface& ui);

// --- Beyond the mouse gestures: the wheel, the keys and View > Whole Recording ---------------

// Records per column that show the whole recording in the plot width (at least 1).
std::int32_t WholeRecordingSamplesPerPixel();

// View > Whole Recording: the whole recording in the plot, from its first record.
void WholeRecording(UserInterface& ui);

// Zooms to `samples_per_pixel` (kept between 1 and the whole recording), keeping the record
// under column `x` of a graph (in paint-box pixels) where it is.
void ZoomAround(std::int64_t samples_per_pixel, int x, UserInterface& ui);
// Zooms in (`steps` > 0) or out by a factor of 2 per step around column `x`.
void ZoomSteps(int steps, int x, UserInterface& ui);
// Zooms around the middle of the plot.
void ZoomStepsCentred(int steps, UserInterface& ui);

// Scrolls by `records` (negative: towards the start), within the scroll range.
void ScrollBy(std::int64_t records, UserInterface& ui);
// Scrolls by `tenths` of the plot width's worth of records.
void ScrollTenths(std::int64_t tenths, UserInterface& ui);
// To the first record; to the view that ends with the last record.
void ScrollToStart(UserInterface& ui);
void ScrollToEnd(UserInterface& ui);

}  // namespace lumetra::graphs
