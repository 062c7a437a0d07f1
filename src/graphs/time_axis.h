// The axis the three graphs share: which records fall into which pixel column, the time grid
// with its labels, and the reset, cursor and event marker lines.
#pragma once

#include <cstdint>

#include "graphs/canvas.h"

class QPainter;

namespace lumetra::graphs {

// One paint's horizontal axis and plot rectangle: a small value read from the view state once.
struct Axis {
  int left = 20, top = 0, right = 20, bottom = 0;
  int disp_width = 0;
  std::int32_t view_start = 0;
  std::int32_t spp = 1;  // records per pixel column
  std::int32_t data_count = 0;
  std::int32_t sample_time = 0;  // ms
  std::int32_t time_grid = 0;    // s
  std::int32_t cursor = -1;
  double start_time = 0;
  // Draw every record instead of the per-column reduction: the reference picture that the
  // reduced drawing must equal pixel for pixel.
  bool exhaustive = false;

  // Records in view: from view_start up to the plot width's worth or the end of the data.
  std::int64_t Span() const { return static_cast<std::int64_t>(disp_width) * spp; }
  std::int32_t VisibleEnd() const;
  int Column(std::int64_t record) const {
    return left + static_cast<int>((record - view_start) / spp);
  }
  bool CursorShown() const {
    return spp == 1 && view_start < cursor && cursor < view_start + disp_width;
  }
};

// The view state of the running program, for a plot from `top` to `bottom`.
Axis CurrentAxis(int top, int bottom);

// Vertical grid lines every TimeGrid seconds, optionally with the elapsed time under them
// and the clock time above them. Grid times that fall into one pixel column draw it once.
void DrawTimeGrid(QPainter& p, const Axis& a, bool elapsed_labels, bool clock_labels,
                  const Separators& s);

// Maroon lines at records with the reset mark; with "R" under each when `labels`.
void DrawResetMarks(QPainter& p, const Axis& a, bool labels);
// The lime cursor line, when the cursor is in view at one record per column.
void DrawCursor(QPainter& p, const Axis& a);
// Teal lines at the event start marks, then the end marks; labelled "n>" and "<n".
void DrawEventMarks(QPainter& p, const Axis& a, bool labels);

// Clock time of day of StartTime plus `seconds`, "h:nn:ss".
QString ClockLabel(double start_time, std::int64_t seconds, const Separators& s);

}  // namespace lumetra::graphs
