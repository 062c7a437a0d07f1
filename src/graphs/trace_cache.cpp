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
  constexpr std::size_t kHead = offsetof(DATA_TYPE, block);
  static_assert(offsetof(DATA_TYPE, gx) == offsetof(RECORD_HEAD, gx) &&
                offsetof(DATA_TYPE, gz) == offsetof(RECORD_HEAD, gz));
  if (field < kHead)
    return {reinterpret_cast<const char*>(DataHead()) + field, sizeof(RECORD_HEAD), -1};
  const int b = static_cast<int>((field - kHead) / sizeof(CH_DATA_TYPE));
  return {
      reinterpret_cast<const char*>(detail::BlockArray(b)) + (field - kHead) % sizeof(CH_DATA_TYPE),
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

// The array a field lies in, as ChangeCount numbers it.
int ArrayOf(std::size_t field) {
  const int a = ColumnOf(field).array;
  return a < 0 ? kHeadArray : a;
}

float ValueAt(std::int32_t record, std::size_t field) {
  const Column c = ColumnOf(field);
  if (c.array >= 0) ReadBlock(c.array);
  float v;
  std::memcpy(&v, c.first + c.stride * static_cast<std::size_t>(record), sizeof v);
  return v;
}

TraceCache& TraceCache::Instance() {
  static TraceCache cache;
  return cache;
}

void TraceCache::Invalidate() {
  for (auto& [field, pyramid] : pyramids_) spare_.push_back(std::move(pyramid));
  pyramids_.clear();
  if (spare_.size() > kMaxFields) spare_.erase(spare_.begin() + kMaxFields, spare_.end());
  resets_.clear();
  resets_valid_ = false;
}

bool TraceCache::Current(const FieldPyramid& p, std::size_t field) const {
  return p.Count() == DataCount && p.version_ == ChangeCount(ArrayOf(field));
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
  ++clock_;
  std::vector<std::size_t> missing;
  std::uint32_t blocks = 0;
  for (std::size_t f : fields) {
    if (const int a = ColumnOf(f).array; a >= 0) blocks |= std::uint32_t{1} << a;
    auto it = pyramids_.find(f);
    if (it != pyramids_.end() && !Current(it->second, f)) {
      spare_.push_back(std::move(it->second));
      pyramids_.erase(it);
      it = pyramids_.end();
    }
    if (it != pyramids_.end())
      it->second.used_ = clock_;
    else if (std::find(missing.begin(), missing.end(), f) == missing.end())
      missing.push_back(f);
  }
  if (missing.empty()) {
    SettleBlocks(blocks);  // an owed block with every field's pyramid current is rare
    return;
  }
  Evict(missing.size());
  const std::int32_t n = DataCount;
  // Spares of another length would only hold memory.
  spare_.erase(std::remove_if(spare_.begin(), spare_.end(),
                              [n](const FieldPyramid& s) { return s.Count() != n; }),
               spare_.end());
  std::vector<FieldPyramid*> built;
  for (std::size_t f : missing) {
    auto spare = std::find_if(spare_.begin(), spare_.end(),
                              [n](const FieldPyramid& s) { return s.Count() == n; });
    FieldPyramid& py = spare == spare_.end()
                           ? pyramids_.try_emplace(f, n).first->second
                           : pyramids_.try_emplace(f, std::move(*spare)).first->second;
    if (spare != spare_.end()) spare_.erase(spare);
    py.used_ = clock_;
    built.push_back(&py);
  }
  // Fields of owed blocks get their values as the blocks are computed, not read back after.
  std::vector<FieldCopy> copies;
  constexpr std::size_t kHead = offsetof(DATA_TYPE, block);
  for (std::size_t k = 0; k < missing.size(); ++k) {
    const int a = ColumnOf(missing[k]).array;
    if (a < 0 || !(OwedBlocks() & (std::uint32_t{1} << a))) continue;
    const std::size_t in_block = (missing[k] - kHead) % sizeof(CH_DATA_TYPE);
    copies.push_back({a, static_cast<int>((in_block - offsetof(CH_DATA_TYPE, val)) / sizeof(float)),
                      built[k]->values_.data(), built[k]});
  }
  const std::uint32_t computed = SettleBlocks(blocks, copies);
  // The rest are read out of the store: one walk over each array that holds any of them, so
  // that every array is read from memory once; the two halves of the records side by side.
  std::vector<std::size_t> order;
  std::vector<Column> columns;
  std::vector<char> first_level_built(missing.size(), 0);
  for (std::size_t k = 0; k < missing.size(); ++k) {
    columns.push_back(ColumnOf(missing[k]));
    built[k]->version_ = ChangeCount(ArrayOf(missing[k]));
    const int a = columns.back().array;
    if (a >= 0 && (computed & (std::uint32_t{1} << a)))
      first_level_built[k] = 1;
    else
      order.push_back(k);
  }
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
          std::memcpy(built[order[k]]->values_.data() + r, columns[order[k]].first + at,
                      sizeof(float));
      }
      g = e;
    }
  };
  const std::int32_t half = n / 2;
  if (!order.empty()) {
    std::thread second;
    if (n >= kParallelRecords) second = std::thread(copy, half, n);
    copy(0, second.joinable() ? half : n);
    if (second.joinable()) second.join();
  }
  // The levels of every field on its own: half of the fields on each thread.
  const auto build = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) built[k]->Build(first_level_built[k] != 0);
  };
  std::thread second;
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
  const std::uint64_t version = ChangeCount(0);
  if (!resets_valid_ || resets_count_ != DataCount || resets_version_ != version) {
    resets_.clear();
    const CH_DATA_TYPE* const first = ReadBlock(0);
    for (std::int32_t r = 0; r < DataCount; ++r)
      if (first[r].flag & kFlagReset) resets_.push_back(r);
    resets_valid_ = true;
    resets_count_ = DataCount;
    resets_version_ = version;
  }
  return resets_;
}

}  // namespace lumetra::graphs
