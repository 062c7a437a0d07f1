// The values the graphs draw, taken out of the store into a min/max pyramid per field and
// kept until the store's arrays they came from change. No Qt here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "graphs/pyramid.h"

namespace lumetra::graphs {

// The byte offset of a float of DATA_TYPE: block b's series s, or gx, gy, gz.
std::size_t SeriesField(int block, int series);
std::size_t AccelField(int axis);  // 0 x, 1 y, 2 z

// The value of `field` in record `record`, read from the store.
float ValueAt(std::int32_t record, std::size_t field);

// The pyramids of the fields the graphs draw, built on first use after a change of the
// data, and the records carrying the reset mark.
class TraceCache {
 public:
  static TraceCache& Instance();

  // Forget everything (tests start afresh with it). Pyramids are otherwise rebuilt when
  // the store's change count of their array moves on.
  void Invalidate();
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
  bool Current(const FieldPyramid& p, std::size_t field) const;
  void Evict(std::size_t incoming);
  std::unordered_map<std::size_t, FieldPyramid> pyramids_;
  // The memory of pyramids forgotten, to be filled again: after a change of the values the
  // same fields come back at once, and fresh pages would cost the kernel's zeroing.
  std::vector<FieldPyramid> spare_;
  std::uint64_t clock_ = 0;
  std::vector<std::int32_t> resets_;
  bool resets_valid_ = false;
  std::int32_t resets_count_ = -1;
  std::uint64_t resets_version_ = 0;
};

}  // namespace lumetra::graphs
