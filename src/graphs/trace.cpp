#include "graphs/trace.h"

#include <sys/mman.h>

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <thread>
#include <utility>

#include "store/store.h"

namespace lumetra::graphs {

namespace {

// Where a field's values lie in the store: the head array or one block's array, with the
// distance from one record's value to the next.
struct Column {
  const char* first;
  std::size_t stride;
  int array;  // -1 the heads, else the block
};

Column ColumnOf(std::size_t field) {
  constexpr std::size_t kHead = offsetof(DATA_TYPE, block);
  static_assert(offsetof(DATA_TYPE, gx) == offsetof(RECORD_HEAD, gx) &&
                offsetof(DATA_TYPE, gz) == offsetof(RECORD_HEAD, gz));
  if (field < kHead) return {reinterpret_cast<const char*>(DataHead()) + field, sizeof(RECORD_HEAD), -1};
  const int b = static_cast<int>((field - kHead) / sizeof(CH_DATA_TYPE));
  return {reinterpret_cast<const char*>(DataBlock(b)) + (field - kHead) % sizeof(CH_DATA_TYPE),
          sizeof(CH_DATA_TYPE), b};
}

float ValueAt(std::int32_t record, std::size_t field) {
  const Column c = ColumnOf(field);
  float v;
  std::memcpy(&v, c.first + c.stride * static_cast<std::size_t>(record), sizeof v);
  return v;
}

MinMax Empty() {
  return {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), false};
}

// Without a branch: std::min and std::max keep their first argument against a NaN.
void Add(MinMax& m, float v) {
  m.min = std::min(m.min, v);
  m.max = std::max(m.max, v);
  m.nan |= v != v;
}

void Merge(MinMax& m, const MinMax& o) {
  m.min = std::min(m.min, o.min);
  m.max = std::max(m.max, o.max);
  m.nan = m.nan || o.nan;
}

}  // namespace

MappedBytes::MappedBytes(std::size_t bytes) {
  if (bytes == 0) return;
  constexpr std::size_t kHuge = std::size_t{1} << 21;
  bytes_ = (bytes + kHuge - 1) / kHuge * kHuge;
  void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  madvise(p, bytes_, MADV_HUGEPAGE);
#endif
  data_ = p;
}

MappedBytes::MappedBytes(MappedBytes&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)), bytes_(std::exchange(o.bytes_, 0)) {}

MappedBytes& MappedBytes::operator=(MappedBytes&& o) noexcept {
  if (this != &o) {
    if (data_) munmap(data_, bytes_);
    data_ = std::exchange(o.data_, nullptr);
    bytes_ = std::exchange(o.bytes_, 0);
  }
  return *this;
}

MappedBytes::~MappedBytes() {
  if (data_) munmap(data_, bytes_);
}

std::size_t SeriesField(int block, int series) {
  return offsetof(DATA_TYPE, block) + static_cast<std::size_t>(block) * sizeof(CH_DATA_TYPE) +
         offsetof(CH_DATA_TYPE, val) + static_cast<std::size_t>(series) * sizeof(float);
}

std::size_t AccelField(int axis) {
  return axis == 0   ? offsetof(DATA_TYPE, gx)
         : axis == 1 ? offsetof(DATA_TYPE, gy)
                     : offsetof(DATA_TYPE, gz);
}

TraceCache& TraceCache::Instance() {
  static TraceCache cache;
  return cache;
}

void TraceCache::Invalidate() {
  TakeChangedArrays();
  Drop(~std::uint32_t{0});
}

void TraceCache::ForgetChanged() {
  const std::uint32_t changed = TakeChangedArrays();
  Drop(count_ == DataCount ? changed : ~std::uint32_t{0});
}

void TraceCache::Drop(std::uint32_t changed) {
  for (auto it = pyramids_.begin(); it != pyramids_.end();) {
    const int array = ColumnOf(it->first).array;
    if (changed & (array < 0 ? kHeadArrayBit : 1u << array)) {
      spare_.push_back(std::move(it->second));
      it = pyramids_.erase(it);
    } else {
      ++it;
    }
  }
  if (spare_.size() > kMaxFields) spare_.erase(spare_.begin() + kMaxFields, spare_.end());
  if (changed & 1u) {
    resets_.clear();
    resets_valid_ = false;
  }
  count_ = DataCount;
}

void TraceCache::CheckCount() {
  if (count_ != DataCount) Invalidate();
}

FieldPyramid::FieldPyramid(std::int32_t count) : values_(static_cast<std::size_t>(count)) {
  const std::size_t first_size = (static_cast<std::size_t>(count) >> kShift) + 1;
  level_[0] = MappedArray<MinMax>(first_size);
  for (int l = 1; l < kLevels; ++l)
    level_[l] = MappedArray<MinMax>((level_[l - 1].size() >> kShift) + 1);
}

void FieldPyramid::Build() {
  for (const MappedArray<MinMax>& level : level_) std::fill_n(level.data(), level.size(), Empty());
  const float* v = values_.data();
  for (std::size_t r = 0; r < values_.size(); ++r) Add(level_[0][r >> kShift], v[r]);
  for (int l = 1; l < kLevels; ++l)
    for (std::size_t i = 0; i < level_[l - 1].size(); ++i)
      Merge(level_[l][i >> kShift], level_[l - 1][i]);
}

MinMax FieldPyramid::Query(std::int32_t a, std::int32_t b) const {
  const float* values = values_.data();
  MinMax m = Empty();
  // The records before the first and after the last whole bucket, then bucket by bucket,
  // climbing a level whenever both ends are aligned to the next one.
  while (a < b && (a & kMask)) Add(m, values[a++]);
  while (b > a && (b & kMask)) Add(m, values[--b]);
  std::int32_t lo = a >> kShift, hi = b >> kShift;
  for (int level = 0; lo < hi; ++level) {
    const MinMax* buckets = level_[level].data();
    if (level == kLevels - 1) {
      while (lo < hi) Merge(m, buckets[lo++]);
      break;
    }
    while (lo < hi && (lo & kMask)) Merge(m, buckets[lo++]);
    while (hi > lo && (hi & kMask)) Merge(m, buckets[--hi]);
    lo >>= kShift;
    hi >>= kShift;
  }
  return m;
}

void FieldPyramid::Prefetch(std::int32_t a, std::int32_t b) const {
  const auto line = [](const void* p) { __builtin_prefetch(p); };
  // Query reads up to kMask entries inward from each end of every level.
  line(values_.data() + a);
  line(values_.data() + b - 1);
  for (int level = 0; level < kLevels && a < b; ++level) {
    a = (a + kMask) >> kShift;
    b >>= kShift;
    const MinMax* buckets = level_[level].data();
    line(buckets + a);
    line(buckets + std::min(a + kMask, b));
    line(buckets + std::max(b - 1, 0));
    line(buckets + std::max(b - kMask, 0));
  }
}

namespace {
// Below this many records a second thread costs more than it saves.
constexpr std::int32_t kParallelRecords = 100000;
}  // namespace

void TraceCache::Evict(std::size_t incoming) {
  while (!pyramids_.empty() && pyramids_.size() + incoming > kMaxFields) {
    auto oldest = pyramids_.end();
    for (auto it = pyramids_.begin(); it != pyramids_.end(); ++it)
      if (it->second.used_ < clock_ &&
          (oldest == pyramids_.end() || it->second.used_ < oldest->second.used_))
        oldest = it;
    if (oldest == pyramids_.end()) return;  // every one of them is wanted now
    pyramids_.erase(oldest);
  }
}

void TraceCache::Prepare(const std::vector<std::size_t>& fields) {
  CheckCount();
  ++clock_;
  std::vector<std::size_t> missing;
  for (std::size_t f : fields) {
    auto it = pyramids_.find(f);
    if (it != pyramids_.end())
      it->second.used_ = clock_;
    else if (std::find(missing.begin(), missing.end(), f) == missing.end())
      missing.push_back(f);
  }
  if (missing.empty()) return;
  Evict(missing.size());
  const std::int32_t n = DataCount;
  // Spares of another length would only hold memory.
  spare_.erase(std::remove_if(spare_.begin(), spare_.end(),
                              [n](const FieldPyramid& s) { return s.Count() != n; }),
               spare_.end());
  std::vector<float*> targets;
  for (std::size_t f : missing) {
    auto spare = std::find_if(spare_.begin(), spare_.end(),
                              [n](const FieldPyramid& s) { return s.Count() == n; });
    FieldPyramid& py = spare == spare_.end()
                           ? pyramids_.try_emplace(f, n).first->second
                           : pyramids_.try_emplace(f, std::move(*spare)).first->second;
    if (spare != spare_.end()) spare_.erase(spare);
    py.used_ = clock_;
    targets.push_back(py.values_.data());
  }
  // One walk over each array that holds any of them, so that every array is read from
  // memory once; the two halves of the records side by side.
  std::vector<Column> columns;
  for (std::size_t f : missing) columns.push_back(ColumnOf(f));
  std::vector<std::size_t> order(missing.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t x, std::size_t y) { return columns[x].array < columns[y].array; });
  const auto copy = [&](std::int32_t from, std::int32_t to) {
    for (std::size_t g = 0; g < order.size();) {
      std::size_t e = g;
      while (e < order.size() && columns[order[e]].array == columns[order[g]].array) ++e;
      const std::size_t stride = columns[order[g]].stride;
      for (std::int32_t r = from; r < to; ++r) {
        const std::size_t at = stride * static_cast<std::size_t>(r);
        for (std::size_t k = g; k < e; ++k)
          std::memcpy(targets[order[k]] + r, columns[order[k]].first + at, sizeof(float));
      }
      g = e;
    }
  };
  const std::int32_t half = n / 2;
  {
    std::thread second;
    if (n >= kParallelRecords) second = std::thread(copy, half, n);
    copy(0, second.joinable() ? half : n);
    if (second.joinable()) second.join();
  }
  // The levels of every field on its own: half of the fields on each thread.
  std::vector<FieldPyramid*> built;
  for (std::size_t f : missing) built.push_back(&pyramids_.at(f));
  const auto build = [&built](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) built[k]->Build();
  };
  std::thread second;
  if (n >= kParallelRecords && built.size() > 1) second = std::thread(build, built.size() / 2, built.size());
  build(0, second.joinable() ? built.size() / 2 : built.size());
  if (second.joinable()) second.join();
}

const FieldPyramid& TraceCache::Get(std::size_t field) {
  Prepare({field});
  return pyramids_.at(field);
}

const std::vector<std::int32_t>& TraceCache::ResetMarks() {
  CheckCount();
  if (!resets_valid_) {
    resets_.clear();
    const CH_DATA_TYPE* const first = DataBlock(0);
    for (std::int32_t r = 0; r < DataCount; ++r)
      if (first[r].flag & kFlagReset) resets_.push_back(r);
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
  StrokeRuns& r = cache[static_cast<std::size_t>(dy + kMaxRunsDy)];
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

void DrawTrace(QPainter& p, const Axis& a, std::size_t field, const YMap& map) {
  if (a.data_count <= 0 || a.view_start >= a.data_count) return;
  QPen pen = p.pen();
  pen.setCapStyle(Qt::SquareCap);
  p.setPen(pen);
  if (a.exhaustive) {
    DrawEveryRecord(p, a, field, map);
    return;
  }
  const FieldPyramid& py = TraceCache::Instance().Get(field);
  const float* values = py.Values();
  const std::int32_t end = a.VisibleEnd();
  // Per column: its first and last row, and the rows of its vertical stroke (lo > hi: none).
  struct Column {
    int first, last, lo, hi;
  };
  std::vector<Column> cols;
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
    Column c;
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

  // Into a picture for a paper or slide, drawn larger or as a drawing: one path per trace
  // through each column's first, extreme and last points, not pixel strokes.
  const QPaintEngine* engine = p.paintEngine();
  const bool vector = engine && (engine->type() == QPaintEngine::SVG ||
                                 engine->type() == QPaintEngine::Pdf);
  if (vector || p.deviceTransform().isScaling()) {
    QPainterPath path;
    for (std::size_t k = 0; k < cols.size(); ++k) {
      const double x = a.left + static_cast<double>(k) + 0.5;
      const Column& c = cols[k];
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
    return;
  }

  // A stroke between neighbouring columns whose pixels all lie under the columns' vertical
  // strokes adds nothing to the picture: zoomed out that is most of them, and each costs the
  // painter far more than the test. Only where the pixels drawn are the ones learnt: whole-pixel
  // offsets, no antialiasing, the plain opaque pen of the traces.
  const QTransform t = p.deviceTransform();
  const bool may_skip = cols.size() > 1 && a.spp > 1 && pen.widthF() == 2.0 &&
                        pen.style() == Qt::SolidLine && pen.color().alpha() == 255 &&
                        !p.testRenderHint(QPainter::Antialiasing) &&
                        p.compositionMode() == QPainter::CompositionMode_SourceOver &&
                        p.opacity() == 1.0 && t.type() <= QTransform::TxTranslate &&
                        t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy());
  const int n = static_cast<int>(cols.size());
  // Rows column k's stroke covers in pixel column k and k + 1 (square caps, width 2).
  const auto bar_lo = [&](int k) {
    return k >= 0 && k < n && cols[k].lo <= cols[k].hi ? cols[k].lo : 1;
  };
  const auto bar_hi = [&](int k) {
    return k >= 0 && k < n && cols[k].lo <= cols[k].hi ? cols[k].hi + 1 : 0;
  };
  const auto covered = [&](int k, int y1, int y2) {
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
  };
  {
    SegmentWriter out(p);
    for (int k = 0; k + 1 < n; ++k) {
      const int y1 = cols[k].last, y2 = cols[k + 1].first;
      if (may_skip && covered(k, y1, y2)) continue;
      out.Add(a.left + k, y1, a.left + k + 1, y2);
    }
  }
  // The pixels a width-2 square-capped vertical stroke from lo to hi covers.
  RectFiller fill(p, pen.color());
  for (int k = 0; k < n; ++k)
    if (cols[k].lo <= cols[k].hi) fill.Fill(a.left + k, cols[k].lo, 2, cols[k].hi - cols[k].lo + 2);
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
