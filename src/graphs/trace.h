// Traces: one line over the visible records of one value of the sample record. Drawn from
// each pixel column's first, lowest, highest and last point, which covers exactly the pixels
// of the segments between every two records; the lowest and highest come from a min/max
// pyramid aligned to absolute record indices, so a paint costs in proportion to the plot
// width, not to the records in view.
#pragma once

#include <QColor>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphs/time_axis.h"
#include "graphs/trace_cache.h"

class QPainter;

namespace lumetra::graphs {

// Value to pixel row. Every rule is non-increasing in the value, so the rows of a column's
// lowest and highest value bound the rows of all of its values; a NaN gets its own row.
struct YMap {
  enum Kind { kHbClamped, kStO2Clamped, kStripStO2, kAccel } kind = kHbClamped;
  double lower = 0, upper = 0;  // scale ends (kHbClamped, kStO2Clamped)
  int top = 0, bottom = 0, height = 0;
  int mid = 0;  // kAccel
  inline int operator()(float v) const;
};

namespace detail {
// Rows far outside any paint box draw the same pixels as rows further out, and keep the
// arithmetic in range.
inline int Row(double y) {
  constexpr double kRowLimit = 1 << 20;
  if (!(y > -kRowLimit)) return static_cast<int>(-kRowLimit);
  if (y > kRowLimit) return static_cast<int>(kRowLimit);
  return static_cast<int>(std::floor(y));
}
}  // namespace detail

// Inline: a zoomed-out paint maps four values per column of every trace.
inline int YMap::operator()(float v) const {
  switch (kind) {
    case kHbClamped:
      if (std::isnan(v) || v < lower) return bottom;
      if (v > upper) return top;
      return detail::Row(top + (upper - v) * height / (upper - lower));
    case kStO2Clamped:
      if (std::isnan(v) || v < lower) return bottom;
      if (v > upper) return top;
      return detail::Row(height * (upper - v) / 0.8 + top);
    case kStripStO2:
      if (std::isnan(v) || v > 0.8) return top;
      return bottom - detail::Row(static_cast<float>(height) * v / 0.8);
    case kAccel:
      // A NaN has no place on the scale: it stays on the zero line.
      if (std::isnan(v)) return mid;
      return detail::Row(-height / 2.0 * v / 2.0 + mid);
  }
  return bottom;
}

// Draws one trace with the painter's pen, points at pixel centres.
void DrawTrace(QPainter& p, const Axis& a, std::size_t field, const YMap& map);

struct TraceJob {
  std::size_t field;
  QColor color;
  YMap map;
};
// Traces in order, later over earlier, with a pen of width 2; the missing pyramids of all
// of them are built in one walk over the records.
void DrawTraces(QPainter& p, const Axis& a, const std::vector<TraceJob>& jobs);

}  // namespace lumetra::graphs
