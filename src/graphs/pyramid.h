// The lowest and highest value of a field over any range of records, in time that grows with
// the logarithm of the range: buckets of 8, 64, 512 ... records aligned to absolute record
// indices. No Qt here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "store/mapped.h"
#include "store/store.h"

namespace lumetra::graphs {

struct MinMax {
  float min, max;  // over the non-NaN values; min > max when there are none
  bool nan;
};

// One field's values copied out of the records, and the lowest and highest of them over
// buckets of 8, 64, 512 ... records aligned to absolute record indices.
// The lint reads the parameter name the compiler gives the implicit move as ours.
class FieldPyramid final : public FieldSink {  // NOLINT(bugprone-reserved-identifier)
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
  // The levels from the values; the first one only where Filled has not built it.
  void Build(bool first_level_built = false);
  // Builds the first level over records [from, to) of the values.
  void Filled(std::int32_t from, std::int32_t to) override;
  MappedArray<float> values_;
  MappedArray<MinMax> level_[kLevels];
  std::uint64_t used_ = 0;
  std::uint64_t version_ = 0;  // the change count of its array when built
};

}  // namespace lumetra::graphs
