/*
 * Paints the acceleration graph: a frame with five horizontal grid lines and ±1G labels, then,
 * when there are records, the time grid, the three axis traces on the fixed accel map centred at
 * mid, and the reset, cursor and event overlays.
 */
#include "graphs/accel_graph.h"

#include <QPainter>

#include "graphs/canvas.h"
#include "graphs/time_axis.h"
#include "graphs/trace.h"
#include "store/store.h"

namespace lumetra::graphs {

void PaintAccelGraph(QPainter& p, const AccelGraphView& view) {
  const int h = view.size.height() - 20;
  Axis a = CurrentAxis(10, 10 + h);
  a.exhaustive = view.exhaustive;
  const int mid = (a.top + a.bottom) / 2;

  for (int i = 0; i <= 4; ++i) {
    // Lines fall at quarters of the height; the even ones (top, middle, bottom) are dark and the
    // others silver.
    const int y = h * i / 4 + a.top;
    p.setPen(QPen(i % 2 == 0 ? kDarkGrey : kSilver, 1));
    Line(p, a.left, y, a.right, y);
  }
  p.setPen(kDarkGrey);
  const QString plus = QStringLiteral("+1G"), minus = QStringLiteral("-1G");
  const int th = TextHeight(p) + 1;
  // The quarter lines are ±1G on the ±2G scale, with each label placed just above its line at the
  // right edge.
  TextOut(p, a.right - TextWidth(p, plus) - 5, h / 4 + a.top - th, plus);
  TextOut(p, a.right - TextWidth(p, minus) - 5, a.bottom - h / 4 - th, minus);
  p.setPen(QPen(kDarkGrey, 1));
  Line(p, a.left, a.top, a.left, a.bottom);
  Line(p, a.right, a.top, a.right, a.bottom);
  // With no records, only the frame and grid are drawn.
  if (DataCount <= 0) return;

  DrawTimeGrid(p, a, false, false, Separators{});
  std::vector<TraceJob> jobs;
  jobs.reserve(3);
  for (int axis = 0; axis < 3; ++axis)
    jobs.push_back(
        {AccelField(axis), view.colors[axis], YMap{YMap::kAccel, 0, 0, a.top, a.bottom, h, mid}});
  DrawTraces(p, a, jobs);
  DrawResetMarks(p, a, false);
  DrawCursor(p, a);
  DrawEventMarks(p, a, false);
}

}  // namespace lumetra::graphs
