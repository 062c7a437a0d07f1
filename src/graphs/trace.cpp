#include "graphs/trace.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <limits>

#include "graphs/stroke_cover.h"

namespace lumetra::graphs {

namespace {

// The trace is drawn as its segments, each stroked on its own with square caps: the union
// of the strokes does not depend on how a column's vertical strokes are split, so a
// column's records draw the same pixels as one stroke from its lowest to its highest row.
class SegmentWriter {
 public:
  explicit SegmentWriter(QPainter& p) : p_(p) {}
  ~SegmentWriter() { Flush(); }
  void Add(int x1, int y1, int x2, int y2) {
    if (x1 == x2 && y1 == y2) return;  // no direction, nothing to stroke
    lines_[n_++] = QLineF(x1 + 0.5, y1 + 0.5, x2 + 0.5, y2 + 0.5);
    if (n_ == kBatch) Flush();
  }
  void Flush() {
    if (n_ > 0) p_.drawLines(lines_, n_);
    n_ = 0;
  }

 private:
  static constexpr int kBatch = 256;
  QPainter& p_;
  QLineF lines_[kBatch];
  int n_ = 0;
};

void DrawEveryRecord(QPainter& p, const Axis& a, std::size_t field, const YMap& map) {
  SegmentWriter out(p);
  int px = 0, py = 0;
  for (std::int32_t i = a.view_start; i < a.VisibleEnd(); ++i) {
    const int x = a.Column(i), y = map(ValueAt(i, field));
    if (i > a.view_start) out.Add(px, py, x, y);
    px = x;
    py = y;
  }
}

// Each pixel column's rows: first, last and the span of all of its records, from the
// pyramid, so the cost follows the plot width and not the records in view.
std::vector<ColumnRows> ColumnsOf(const FieldPyramid& py, const Axis& a, const YMap& map) {
  const float* values = py.Values();
  const std::int32_t end = a.VisibleEnd();
  std::vector<ColumnRows> cols;
  cols.reserve(static_cast<std::size_t>(a.disp_width));
  for (std::int32_t start = a.view_start; start < end;) {
    const auto stop = static_cast<std::int32_t>(
        std::min<std::int64_t>(start + static_cast<std::int64_t>(a.spp), end));
    if (a.spp > 8) {
      // Some columns ahead, so that their loads overlap this column's work.
      constexpr std::int64_t kAhead = 6;
      const std::int64_t ahead = start + kAhead * a.spp;
      if (ahead < end)
        py.Prefetch(static_cast<std::int32_t>(ahead),
                    static_cast<std::int32_t>(std::min<std::int64_t>(ahead + a.spp, end)));
    }
    ColumnRows c;
    c.first = c.last = map(values[start]);
    c.lo = 1;
    c.hi = 0;
    if (stop - start > 1) {
      c.last = map(values[stop - 1]);
      const MinMax m = py.Query(start, stop);
      int lo = std::min(c.first, c.last), hi = std::max(c.first, c.last);
      if (m.min <= m.max) {
        const int r1 = map(m.min), r2 = map(m.max);
        lo = std::min({lo, r1, r2});
        hi = std::max({hi, r1, r2});
      }
      if (m.nan) {
        const int r = map(std::numeric_limits<float>::quiet_NaN());
        lo = std::min(lo, r);
        hi = std::max(hi, r);
      }
      if (hi > lo) c.lo = lo, c.hi = hi;
    }
    cols.push_back(c);
    start = stop;
  }
  return cols;
}

// Into a picture for a paper or slide, drawn larger or as a drawing: pixel strokes would
// show as such.
bool DrawsVectorsOrScaled(QPainter& p) {
  const QPaintEngine* engine = p.paintEngine();
  const bool vector =
      engine && (engine->type() == QPaintEngine::SVG || engine->type() == QPaintEngine::Pdf);
  return vector || p.deviceTransform().isScaling();
}

// One path through each column's first, extreme and last points.
void DrawAsPath(QPainter& p, const Axis& a, const std::vector<ColumnRows>& cols) {
  QPainterPath path;
  for (std::size_t k = 0; k < cols.size(); ++k) {
    const double x = a.left + static_cast<double>(k) + 0.5;
    const ColumnRows& c = cols[k];
    const auto to = [&](int row) {
      if (k == 0 && path.elementCount() == 0)
        path.moveTo(x, row + 0.5);
      else
        path.lineTo(x, row + 0.5);
    };
    to(c.first);
    if (c.lo <= c.hi) {
      // Towards the far extreme last, so that the path goes on from where the column ends.
      const bool up = c.last <= c.first;
      to(up ? c.hi : c.lo);
      to(up ? c.lo : c.hi);
    }
    to(c.last);
  }
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

// The strokes from each column's last row to the next column's first, leaving out those
// whose pixels the vertical strokes cover anyway.
void DrawJoins(QPainter& p, const Axis& a, const std::vector<ColumnRows>& cols) {
  const bool may_skip = cols.size() > 1 && a.spp > 1 && DrawsLearntPixels(p);
  const int n = static_cast<int>(cols.size());
  SegmentWriter out(p);
  for (int k = 0; k + 1 < n; ++k) {
    const int y1 = cols[k].last, y2 = cols[k + 1].first;
    if (may_skip && StrokeCovered(cols, k, y1, y2)) continue;
    out.Add(a.left + k, y1, a.left + k + 1, y2);
  }
}

// The pixels a width-2 square-capped vertical stroke from lo to hi covers.
void DrawBars(QPainter& p, const Axis& a, const std::vector<ColumnRows>& cols) {
  RectFiller fill(p, p.pen().color());
  const int n = static_cast<int>(cols.size());
  for (int k = 0; k < n; ++k)
    if (cols[k].lo <= cols[k].hi) fill.Fill(a.left + k, cols[k].lo, 2, cols[k].hi - cols[k].lo + 2);
}

}  // namespace

void DrawTrace(QPainter& p, const Axis& a, std::size_t field, const YMap& map) {
  if (a.data_count <= 0 || a.view_start >= a.data_count) return;
  QPen pen = p.pen();
  pen.setCapStyle(Qt::SquareCap);
  p.setPen(pen);
  if (a.exhaustive) {
    DrawEveryRecord(p, a, field, map);
    return;
  }
  const std::vector<ColumnRows> cols = ColumnsOf(TraceCache::Instance().Get(field), a, map);
  if (DrawsVectorsOrScaled(p)) {
    DrawAsPath(p, a, cols);
    return;
  }
  DrawJoins(p, a, cols);
  DrawBars(p, a, cols);
}

void DrawTraces(QPainter& p, const Axis& a, const std::vector<TraceJob>& jobs) {
  if (a.data_count <= 0 || jobs.empty()) return;
  if (!a.exhaustive) {
    std::vector<std::size_t> fields;
    fields.reserve(jobs.size());
    for (const TraceJob& j : jobs) fields.push_back(j.field);
    TraceCache::Instance().Prepare(fields);
  }
  for (const TraceJob& j : jobs) {
    p.setPen(QPen(j.color, 2));
    DrawTrace(p, a, j.field, j.map);
  }
}

}  // namespace lumetra::graphs
