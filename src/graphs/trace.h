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
  inline int operator()(float v) const;
};

// Raw memory in its own mapping, with huge pages where the system allows them: a paint reads
// a few bytes from every few kilobytes of many such arrays, and small pages miss the TLB.
class MappedBytes {
 public:
  MappedBytes() = default;
  explicit MappedBytes(std::size_t bytes);
  MappedBytes(MappedBytes&& o) noexcept;
  MappedBytes& operator=(MappedBytes&& o) noexcept;
  MappedBytes(const MappedBytes&) = delete;
  MappedBytes& operator=(const MappedBytes&) = delete;
  ~MappedBytes();
  void* data() const { return data_; }

 private:
  void* data_ = nullptr;
  std::size_t bytes_ = 0;
};

// A fixed-size array of trivially copyable values, uninitialised, in its own mapping.
template <typename T>
class MappedArray {
 public:
  MappedArray() = default;
  explicit MappedArray(std::size_t count) : bytes_(count * sizeof(T)), size_(count) {}
  T* data() const { return static_cast<T*>(bytes_.data()); }
  T& operator[](std::size_t i) const { return data()[i]; }
  std::size_t size() const { return size_; }

 private:
  MappedBytes bytes_;
  std::size_t size_ = 0;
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
      return bottom - detail::Row(height * v / 0.8);
    case kAccel:
      // A NaN has no place on the scale: it stays on the zero line.
      if (std::isnan(v)) return mid;
      return detail::Row(-height / 2.0 * v / 2.0 + mid);
  }
  return bottom;
}

struct MinMax {
  float min, max;  // over the non-NaN values; min > max when there are none
  bool nan;
};

// One field's values copied out of the records, and the lowest and highest of them over
// buckets of 8, 64, 512 ... records aligned to absolute record indices.
class FieldPyramid {
 public:
  explicit FieldPyramid(std::int32_t count);
  std::int32_t Count() const { return static_cast<std::int32_t>(values_.size()); }
  // Lowest and highest value of records [a, b).
  MinMax Query(std::int32_t a, std::int32_t b) const;
  // Starts loading what Query(a, b) and the values at a and b - 1 will read: a paint visits
  // columns far apart in memory, and waiting for each in turn is most of its time.
  void Prefetch(std::int32_t a, std::int32_t b) const;
  const float* Values() const { return values_.data(); }

 private:
  friend class TraceCache;
  static constexpr int kLevels = 5;
  static constexpr int kShift = 3;
  static constexpr std::int32_t kMask = (1 << kShift) - 1;
  void Build();  // the levels, from the values
  MappedArray<float> values_;
  MappedArray<MinMax> level_[kLevels];
  std::uint64_t used_ = 0;
};

// The pyramids of the fields the graphs draw, built on first use after a change of the
// data, and the records carrying the reset mark.
class TraceCache {
 public:
  static TraceCache& Instance();

  // Forget everything: the recording or its derived values changed.
  void Invalidate();
  // Forget the fields of the store's arrays written since the last call (see
  // TakeChangedArrays): a tick of a channel recomputes the average's blocks and leaves the
  // channels' pyramids as they are.
  void ForgetChanged();
  // Builds the pyramids of `fields` still missing, in one walk over the records.
  void Prepare(const std::vector<std::size_t>& fields);
  // The pyramid of `field`, prepared if it is not.
  const FieldPyramid& Get(std::size_t field);
  // Lowest and highest value of records [a, b) of `field` (prepared).
  MinMax Query(std::size_t field, std::int32_t a, std::int32_t b) const {
    return pyramids_.at(field).Query(a, b);
  }
  const std::vector<std::int32_t>& ResetMarks();

 private:
  // Beyond this many fields the least recently used ones are dropped: every field costs
  // about 5.5 bytes per record.
  static constexpr std::size_t kMaxFields = 96;
  void CheckCount();
  void Drop(std::uint32_t arrays);  // bit b: block b; kHeadArrayBit: the heads
  void Evict(std::size_t incoming);
  std::unordered_map<std::size_t, FieldPyramid> pyramids_;
  // The memory of pyramids forgotten, to be filled again: after a change of the values the
  // same fields come back at once, and fresh pages would cost the kernel's zeroing.
  std::vector<FieldPyramid> spare_;
  std::uint64_t clock_ = 0;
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
