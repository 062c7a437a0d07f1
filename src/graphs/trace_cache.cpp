/*
 * Copies the float fields the graphs draw out of the store's head and block arrays into one
 * min/max pyramid per field, and keeps them until the data changes. A field is a byte offset into
 * the record type, and ColumnOf turns it into a start pointer and a stride within one array.
 * Prepare is the main path: it checks the record count, stamps the wanted pyramids with a new
 * clock value, evicts stale ones, fills the missing ones (reusing spare memory), then builds their
 * levels. Large data is split over two threads. ResetMarks keeps its own list of block 0's reset
 * records.
 */
#include "graphs/trace_cache.h"

#include <algorithm>
#include <cstring>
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
  // Fields below the start of the block array lie in the per-record head, so they index
  // RECORD_HEAD directly.
  constexpr std::size_t kHead = offsetof(DATA_TYPE, block);
  // AccelField's offsets are taken within DATA_TYPE but read here from RECORD_HEAD, so both types
  // must place these members at the same offsets.
  static_assert(offsetof(DATA_TYPE, gx) == offsetof(RECORD_HEAD, gx) &&
                offsetof(DATA_TYPE, gz) == offsetof(RECORD_HEAD, gz));
  if (field < kHead)
    return {reinterpret_cast<const char*>(DataHead()) + field, sizeof(RECORD_HEAD), -1};
  // Example: SeriesField(2, 3) lands 2 * sizeof(CH_DATA_TYPE) past kHead, so b = 2, and the
  // remainder, offsetof(val) + 12, is the float's place in that block's record.
  const int b = static_cast<int>((field - kHead) / sizeof(CH_DATA_TYPE));
  return {reinterpret_cast<const char*>(DataBlock(b)) + (field - kHead) % sizeof(CH_DATA_TYPE),
          sizeof(CH_DATA_TYPE), b};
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

float ValueAt(std::int32_t record, std::size_t field) {
  const Column c = ColumnOf(field);
  float v;
  // memcpy reads the float at any byte offset, whatever its alignment.
  std::memcpy(&v, c.first + c.stride * static_cast<std::size_t>(record), sizeof v);
  return v;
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
  // A changed record count leaves every pyramid the wrong length, so all of them go; otherwise
  // only those of the arrays whose change bits were taken.
  Drop(count_ == DataCount ? changed : ~std::uint32_t{0});
}

void TraceCache::Drop(std::uint32_t changed) {
  for (auto it = pyramids_.begin(); it != pyramids_.end();) {
    const int array = ColumnOf(it->first).array;
    // Dropped pyramids keep their memory in spare_ for a later Prepare to refill; evicted ones are
    // freed instead.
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

namespace {
// Below this many records a second thread costs more than it saves.
constexpr std::int32_t kParallelRecords = 100000;
}  // namespace

void TraceCache::Evict(std::size_t incoming) {
  // Only pyramids not stamped with the current clock may go; when every one of them is wanted now,
  // the map stays above kMaxFields.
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
  // The new clock value marks the pyramids this call wants, and Evict spares those.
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
    // unordered_map nodes do not move on rehash, so the pointers kept in targets and built stay
    // valid while later fields are inserted.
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
  columns.reserve(missing.size());
  for (std::size_t f : missing) columns.push_back(ColumnOf(f));
  std::vector<std::size_t> order(missing.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  // The stable sort groups the fields by array, so each record's bytes of one array are read once
  // for all of that array's fields.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    return columns[x].array < columns[y].array;
  });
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
    // Example: with n = 200000 this thread copies records 100000 to 199999 while the caller copies
    // 0 to 99999, so no target element is written by both.
    if (n >= kParallelRecords) second = std::thread(copy, half, n);
    copy(0, second.joinable() ? half : n);
    if (second.joinable()) second.join();
  }
  // The levels of every field on its own: half of the fields on each thread.
  std::vector<FieldPyramid*> built;
  built.reserve(missing.size());
  for (std::size_t f : missing) built.push_back(&pyramids_.at(f));
  const auto build = [&built](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) built[k]->Build();
  };
  std::thread second;
  // The thread split here is over fields: each pyramid is built whole by one thread.
  if (n >= kParallelRecords && built.size() > 1)
    second = std::thread(build, built.size() / 2, built.size());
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

}  // namespace lumetra::graphs
