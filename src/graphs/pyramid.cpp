#include "graphs/pyramid.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace lumetra::graphs {

namespace {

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

FieldPyramid::FieldPyramid(std::int32_t count) : values_(static_cast<std::size_t>(count)) {
  const std::size_t first_size = (static_cast<std::size_t>(count) >> kShift) + 1;
  level_[0] = MappedArray<MinMax>(first_size);
  for (int l = 1; l < kLevels; ++l)
    level_[l] = MappedArray<MinMax>((level_[l - 1].size() >> kShift) + 1);
}

namespace {

using Floats4 = float __attribute__((vector_size(16)));

// Lowest and highest non-NaN value of eight, and whether one is NaN, four lanes at a time:
// a NaN compares false and is never taken.
MinMax Bucket(const float* v) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  Floats4 a, b;
  std::memcpy(&a, v, sizeof a);
  std::memcpy(&b, v + 4, sizeof b);
  Floats4 lo = {kInf, kInf, kInf, kInf}, hi = -lo;
  lo = a < lo ? a : lo;
  lo = b < lo ? b : lo;
  hi = a > hi ? a : hi;
  hi = b > hi ? b : hi;
  const auto nan = (a != a) | (b != b);
  MinMax m = Empty();
  for (int i = 0; i < 4; ++i) {
    m.min = std::min(m.min, lo[i]);
    m.max = std::max(m.max, hi[i]);
  }
  m.nan = (nan[0] | nan[1] | nan[2] | nan[3]) != 0;
  return m;
}

}  // namespace

void FieldPyramid::Filled(std::int32_t from, std::int32_t to) {
  // Each bucket is gathered in registers and stored once: adding into the stored bucket
  // value by value waits on the store every time.
  const float* v = values_.data();
  const std::size_t n = values_.size();
  MinMax* first = level_[0].data();
  const std::size_t last = (static_cast<std::size_t>(to) + kMask) >> kShift;
  for (std::size_t b = static_cast<std::size_t>(from) >> kShift; b < last; ++b) {
    const std::size_t begin = b << kShift, end = std::min(n, begin + (std::size_t{1} << kShift));
    if (end - begin == std::size_t{1} << kShift) {
      first[b] = Bucket(v + begin);
      continue;
    }
    MinMax m = Empty();
    for (std::size_t r = begin; r < end; ++r) Add(m, v[r]);
    first[b] = m;
  }
}

void FieldPyramid::Build(bool first_level_built) {
  if (!first_level_built) Filled(0, Count());
  // Buckets past the values (the first level has one more than whole buckets need).
  for (std::size_t b = (values_.size() + kMask) >> kShift; b < level_[0].size(); ++b)
    level_[0][b] = Empty();
  for (int l = 1; l < kLevels; ++l) {
    const MinMax* below = level_[l - 1].data();
    const std::size_t count = level_[l - 1].size();
    MinMax* out = level_[l].data();
    for (std::size_t b = 0; b < level_[l].size(); ++b) {
      const std::size_t from = b << kShift, to = std::min(count, from + (std::size_t{1} << kShift));
      MinMax m = Empty();
      for (std::size_t i = from; i < to; ++i) Merge(m, below[i]);
      out[b] = m;
    }
  }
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

}  // namespace lumetra::graphs
