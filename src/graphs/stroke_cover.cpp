#include "graphs/stroke_cover.h"

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QTransform>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace lumetra::graphs {

namespace {

// The pixels the trace pen covers with a stroke from a pixel centre to the centre dy rows
// away in the next column, as row runs of the four columns it can reach (one before the
// start's column to one after the end's). Learnt by drawing the stroke once: rasterising is
// the same at every whole-pixel offset, so the runs hold anywhere.
struct StrokeRuns {
  bool known = false;
  bool usable = false;  // every reached pixel lies in these four columns, one run each
  int lo[4], hi[4];     // rows from the start's; lo > hi: none
};

constexpr int kMaxRunsDy = 2048;

const StrokeRuns& RunsFor(int dy) {
  static std::vector<StrokeRuns> cache(2 * kMaxRunsDy + 1);
  const int index = dy + kMaxRunsDy;  // callers keep |dy| <= kMaxRunsDy
  StrokeRuns& r = cache[static_cast<std::size_t>(index)];
  if (r.known) return r;
  r.known = true;
  constexpr int kMargin = 4;
  const int h = std::abs(dy) + 2 * kMargin + 1;
  const int x0 = kMargin, y0 = dy >= 0 ? kMargin : kMargin - dy;
  QImage image(2 * kMargin + 2, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter q(&image);
    q.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap));
    const QLineF line(x0 + 0.5, y0 + 0.5, x0 + 1.5, y0 + dy + 0.5);
    q.drawLines(&line, 1);
  }
  r.usable = true;
  for (int x = 0; x < image.width(); ++x) {
    const int j = x - x0 + 1;
    int lo = 1, hi = 0, runs = 0;
    bool in = false;
    for (int y = 0; y < h; ++y) {
      const bool lit = image.pixel(x, y) != QColor(Qt::white).rgb();
      if (lit && !in) {
        ++runs;
        if (runs == 1) lo = y - y0;
      }
      if (lit) hi = y - y0;
      in = lit;
    }
    if (runs == 0) {
      if (j >= 0 && j < 4) r.lo[j] = 1, r.hi[j] = 0;
      continue;
    }
    if (runs > 1 || j < 0 || j >= 4) {
      r.usable = false;
      continue;
    }
    r.lo[j] = lo;
    r.hi[j] = hi;
  }
  return r;
}

// Whether `lo..hi` lies within the union of two row ranges (empty when first > second).
bool Within(int lo, int hi, int a1, int b1, int a2, int b2) {
  if (a1 > b1) return a2 <= lo && hi <= b2;
  if (a2 > b2) return a1 <= lo && hi <= b1;
  if (a1 <= lo && hi <= b1) return true;
  if (a2 <= lo && hi <= b2) return true;
  // Both needed: together they must cover lo..hi without a gap.
  if (a1 > a2) std::swap(a1, a2), std::swap(b1, b2);
  return a1 <= lo && a2 <= b1 + 1 && hi <= b2;
}

}  // namespace

bool DrawsLearntPixels(const QPainter& p) {
  const QPen& pen = p.pen();
  const QTransform t = p.deviceTransform();
  return pen.widthF() == 2.0 && pen.style() == Qt::SolidLine && pen.color().alpha() == 255 &&
         !p.testRenderHint(QPainter::Antialiasing) &&
         p.compositionMode() == QPainter::CompositionMode_SourceOver && p.opacity() == 1.0 &&
         t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) &&
         t.dy() == std::floor(t.dy());
}

bool StrokeCovered(const std::vector<ColumnRows>& cols, int k, int y1, int y2) {
  const int n = static_cast<int>(cols.size());
  // Rows column k's stroke covers in pixel column k and k + 1 (square caps, width 2).
  const auto bar_lo = [&](int c) {
    return c >= 0 && c < n && cols[c].lo <= cols[c].hi ? cols[c].lo : 1;
  };
  const auto bar_hi = [&](int c) {
    return c >= 0 && c < n && cols[c].lo <= cols[c].hi ? cols[c].hi + 1 : 0;
  };
  const int dy = y2 - y1;
  if (dy < -kMaxRunsDy || dy > kMaxRunsDy) return false;
  const StrokeRuns& runs = RunsFor(dy);
  if (!runs.usable) return false;
  for (int j = 0; j < 4; ++j) {
    if (runs.lo[j] > runs.hi[j]) continue;
    const int c = k - 1 + j;  // the pixel column, as a column index
    if (!Within(y1 + runs.lo[j], y1 + runs.hi[j], bar_lo(c - 1), bar_hi(c - 1), bar_lo(c),
                bar_hi(c)))
      return false;
  }
  return true;
}

}  // namespace lumetra::graphs
