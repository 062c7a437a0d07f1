#include "graphs/trace.h"

#include <QPainter>
#include <QPointF>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "store/store.h"

namespace lumetra::graphs {

namespace {

// Rows far outside any paint box draw the same pixels as rows further out, and keep the
// arithmetic in range.
constexpr double kRowLimit = 1 << 20;

int Row(double y) {
  if (!(y > -kRowLimit)) return static_cast<int>(-kRowLimit);
  if (y > kRowLimit) return static_cast<int>(kRowLimit);
  return static_cast<int>(std::floor(y));
}

float ValueAt(std::int32_t record, std::size_t field) {
  float v;
  std::memcpy(&v, reinterpret_cast<const char*>(&DataBuf[record]) + field, sizeof v);
  return v;
}

MinMax Empty() {
  return {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), false};
}

void Add(MinMax& m, float v) {
  if (std::isnan(v)) {
    m.nan = true;
  } else {
    m.min = std::min(m.min, v);
    m.max = std::max(m.max, v);
  }
}

void Merge(MinMax& m, const MinMax& o) {
  m.min = std::min(m.min, o.min);
  m.max = std::max(m.max, o.max);
  m.nan = m.nan || o.nan;
}

}  // namespace

std::size_t SeriesField(int block, int series) {
  return offsetof(DATA_TYPE, block) + static_cast<std::size_t>(block) * sizeof(CH_DATA_TYPE) +
         offsetof(CH_DATA_TYPE, val) + static_cast<std::size_t>(series) * sizeof(float);
}

std::size_t AccelField(int axis) {
  return axis == 0   ? offsetof(DATA_TYPE, gx)
         : axis == 1 ? offsetof(DATA_TYPE, gy)
                     : offsetof(DATA_TYPE, gz);
}

int YMap::operator()(float v) const {
  switch (kind) {
    case kHbClamped:
      if (std::isnan(v) || v < lower) return bottom;
      if (v > upper) return top;
      return Row(top + (upper - v) * height / (upper - lower));
    case kStO2Clamped:
      if (std::isnan(v) || v < lower) return bottom;
      if (v > upper) return top;
      return Row(height * (upper - v) / 0.8 + top);
    case kStripStO2:
      if (std::isnan(v) || v > 0.8) return top;
      return bottom - Row(height * v / 0.8);
    case kAccel:
      // A NaN has no place on the scale: it stays on the zero line.
      if (std::isnan(v)) return mid;
      return Row(-height / 2.0 * v / 2.0 + mid);
  }
  return bottom;
}

TraceCache& TraceCache::Instance() {
  static TraceCache cache;
  return cache;
}

void TraceCache::Invalidate() {
  pyramids_.clear();
  resets_.clear();
  resets_valid_ = false;
  count_ = DataCount;
}

void TraceCache::CheckCount() {
  if (count_ != DataCount) Invalidate();
}

void TraceCache::Prepare(const std::vector<std::size_t>& fields) {
  CheckCount();
  std::vector<std::size_t> missing;
  for (std::size_t f : fields)
    if (!pyramids_.count(f) && std::find(missing.begin(), missing.end(), f) == missing.end())
      missing.push_back(f);
  if (missing.empty()) return;
  const std::int32_t n = DataCount;
  const std::size_t first_size = (static_cast<std::size_t>(n) >> kShift) + 1;
  std::vector<Pyramid*> targets;
  for (std::size_t f : missing) {
    Pyramid& py = pyramids_[f];
    py.level[0].assign(first_size, Empty());
    targets.push_back(&py);
  }
  for (std::int32_t r = 0; r < n; ++r) {
    const char* rec = reinterpret_cast<const char*>(&DataBuf[r]);
    const std::size_t bucket = static_cast<std::size_t>(r) >> kShift;
    for (std::size_t k = 0; k < missing.size(); ++k) {
      float v;
      std::memcpy(&v, rec + missing[k], sizeof v);
      Add(targets[k]->level[0][bucket], v);
    }
  }
  for (Pyramid* py : targets)
    for (int l = 1; l < kLevels; ++l) {
      const std::vector<MinMax>& below = py->level[l - 1];
      std::vector<MinMax>& here = py->level[l];
      here.assign((below.size() >> kShift) + 1, Empty());
      for (std::size_t i = 0; i < below.size(); ++i) Merge(here[i >> kShift], below[i]);
    }
}

MinMax TraceCache::Query(std::size_t field, std::int32_t a, std::int32_t b) const {
  const Pyramid& py = pyramids_.at(field);
  constexpr std::int32_t kMask = (1 << kShift) - 1;
  MinMax m = Empty();
  // The records before the first and after the last whole bucket, then bucket by bucket,
  // climbing a level whenever both ends are aligned to the next one.
  while (a < b && (a & kMask)) Add(m, ValueAt(a++, field));
  while (b > a && (b & kMask)) Add(m, ValueAt(--b, field));
  std::int32_t lo = a >> kShift, hi = b >> kShift;
  for (int level = 0; lo < hi; ++level) {
    const std::vector<MinMax>& buckets = py.level[level];
    if (level == kLevels - 1) {
      while (lo < hi) Merge(m, buckets[static_cast<std::size_t>(lo++)]);
      break;
    }
    while (lo < hi && (lo & kMask)) Merge(m, buckets[static_cast<std::size_t>(lo++)]);
    while (hi > lo && (hi & kMask)) Merge(m, buckets[static_cast<std::size_t>(--hi)]);
    lo >>= kShift;
    hi >>= kShift;
  }
  return m;
}

const std::vector<std::int32_t>& TraceCache::ResetMarks() {
  CheckCount();
  if (!resets_valid_) {
    resets_.clear();
    for (std::int32_t r = 0; r < DataCount; ++r)
      if (DataBuf[r].block[0].flag & kFlagReset) resets_.push_back(r);
    resets_valid_ = true;
  }
  return resets_;
}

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
  TraceCache& cache = TraceCache::Instance();
  cache.Prepare({field});
  const std::int32_t end = a.VisibleEnd();
  std::vector<QRect> columns;
  columns.reserve(static_cast<std::size_t>(a.disp_width));
  int last_x = 0, last_y = 0;
  {
    SegmentWriter out(p);
    for (std::int32_t start = a.view_start; start < end;) {
      const auto stop = static_cast<std::int32_t>(
          std::min<std::int64_t>(start + static_cast<std::int64_t>(a.spp), end));
      const int x = a.Column(start);
      const int first = map(ValueAt(start, field));
      if (start > a.view_start) out.Add(last_x, last_y, x, first);
      last_x = x;
      last_y = first;
      if (stop - start > 1) {
        const int last = map(ValueAt(stop - 1, field));
        const MinMax m = cache.Query(field, start, stop);
        int lo = std::min(first, last), hi = std::max(first, last);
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
        // The pixels a width-2 square-capped vertical stroke from lo to hi covers.
        if (hi > lo) columns.push_back(QRect(x, lo, 2, hi - lo + 2));
        last_y = last;
      }
      start = stop;
    }
  }
  const QColor color = pen.color();
  for (const QRect& r : columns) p.fillRect(r, color);
}

void DrawTraces(QPainter& p, const Axis& a, const std::vector<TraceJob>& jobs) {
  if (a.data_count <= 0 || jobs.empty()) return;
  if (!a.exhaustive) {
    std::vector<std::size_t> fields;
    for (const TraceJob& j : jobs) fields.push_back(j.field);
    TraceCache::Instance().Prepare(fields);
  }
  for (const TraceJob& j : jobs) {
    p.setPen(QPen(j.color, 2));
    DrawTrace(p, a, j.field, j.map);
  }
}

}  // namespace lumetra::graphs
