// Traces: one line over the visible records of one value of the sample record. Drawn from
// each pixel column's first, lowest, highest and last point, which covers exactly the pixels
// of the segments between every two records; the lowest and highest come from a min/max
// pyramid aligned to absolute record indices, so a paint costs in proportion to the plot
// width, not to the records in view.
#pragma once

#include <QColor>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "graphs/time_axis.h"

class QPainter;

namespace lumetra::graphs {

// The byte offset of a float of DATA_TYPE: block b's series s, or gx, gy, gz.
std::size_t SeriesField(int block, int series);
std::size_t AccelField(int axis);  // 0 x, 1 y, 2 z

// Value to pixel row. Every rule is non-increasing in the value, so the rows of a column's
// lowest and highest value bound the rows of all of its values; a NaN gets its own row.
struct YMap {
  enum Kind { kHbClamped, kStO2Clamped, kStripStO2, kAccel } kind = kHbClamped;
  double lower = 0, upper = 0;  // scale ends (kHbClamped, kStO2Clamped)
  int top = 0, bottom = 0, height = 0;
  int mid = 0;  // kAccel
  int operator()(float v) const;
};

struct MinMax {
  float min, max;  // over the non-NaN values; min > max when there are none
  bool nan;
};

// Min/max pyramids of the values the graphs draw, built on first use after a change of the
// data, and the records carrying the reset mark.
class TraceCache {
 public:
  static TraceCache& Instance();

  // Forget everything: the recording or its derived values changed.
  void Invalidate();
  // Builds the pyramids of `fields` still missing, in one walk over the records.
  void Prepare(const std::vector<std::size_t>& fields);
  // Lowest and highest value of records [a, b) of `field` (prepared).
  MinMax Query(std::size_t field, std::int32_t a, std::int32_t b) const;
  const std::vector<std::int32_t>& ResetMarks();

 private:
  static constexpr int kLevels = 5;
  static constexpr int kShift = 3;  // level k holds buckets of 8^(k+1) records
  struct Pyramid {
    std::vector<MinMax> level[kLevels];
  };
  void CheckCount();
  std::unordered_map<std::size_t, Pyramid> pyramids_;
  std::vector<std::int32_t> resets_;
  bool resets_valid_ = false;
  std::int32_t count_ = -1;
};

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
