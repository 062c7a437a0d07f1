#include "processing/signals.h"

#include <algorithm>
#include <thread>

#include "store/controls.h"
#include "store/store.h"

namespace lumetra {

bool SeriesOn[10] = {};
bool ChOn[8] = {};
bool AverageRecomputePending = false;
bool DerivedSignalsWanted = true;

void GetSettings() {
  const CONTROLS_TYPE& w = Controls;
  const bool r1on = w.Region1CheckBox.On();
  const bool r2on = w.Region2CheckBox.On();
  const bool r1[5] = {
      false, r1on && w.Region1Data1CheckBox.checked, r1on && w.Region1Data2CheckBox.checked,
      r1on && w.Region1Data3CheckBox.checked, r1on && w.Region1Data4CheckBox.checked};
  const bool r2[3] = {false, r2on && w.Region2Data1CheckBox.checked,
                      r2on && w.Region2Data2CheckBox.checked};
  const bool h = ZiziApplied;
  SeriesOn[6] = h && r1[1];
  SeriesOn[7] = h && r1[2];
  SeriesOn[8] = h && r2[1];
  SeriesOn[9] = h && r2[2];
  const bool o = w.OriginCheckBox.On();
  SeriesOn[0] = (r1[1] && !h) || ((SeriesOn[6] || SeriesOn[8]) && o);
  SeriesOn[1] = (r1[2] && !h) || ((SeriesOn[7] || SeriesOn[9]) && o);
  SeriesOn[2] = r1[3] && !h;
  SeriesOn[3] = r1[4];
  SeriesOn[4] = r2[1] && !h;
  SeriesOn[5] = r2[2] && !h;
  for (int c = 0; c < kChannels; ++c) ChOn[c] = w.ChCheckBoxes[c].On();
}

namespace {

// Ten series side by side, two to a vector: the running sums below do the same double
// operations, in the same order, as one series at a time would.
using Pair = double __attribute__((vector_size(16)));
using FloatPair = float __attribute__((vector_size(8)));
constexpr int kPairs = kSeries / 2;

struct Sums {
  Pair p[kPairs];
};

inline Sums Load(const float* v) {
  Sums s;
  for (std::size_t k = 0; k < kPairs; ++k) s.p[k] = Pair{v[2 * k], v[2 * k + 1]};
  return s;
}

inline void Sub(Sums& s, const float* v) {
  const Sums x = Load(v);
  for (int k = 0; k < kPairs; ++k) s.p[k] -= x.p[k];
}

inline void Add(Sums& s, const float* v) {
  const Sums x = Load(v);
  for (int k = 0; k < kPairs; ++k) s.p[k] += x.p[k];
}

inline void StoreMean(const Sums& s, double count, float* y) {
  const Pair c = {count, count};
  for (std::size_t k = 0; k < kPairs; ++k) {
    const Pair m = s.p[k] / c;
    y[2 * k] = static_cast<float>(m[0]);
    y[2 * k + 1] = static_cast<float>(m[1]);
  }
}

// One source block smoothed into one block and differentiated into another.
struct Lane {
  int source, smooth, diff;
};

// Centred moving average of half-width k over records 0..n-1 and the differential of the
// smoothed values, all ten series in one walk over the records: the cost is memory
// traffic, so each record is visited once. `enter(j)` runs once for each record j, in
// ascending order, before record j's source values are first read, so that a source block
// can be computed as the window reaches it.
template <class Enter>
void SmoothAndDifferentiate(const Lane& lane, int k, Enter enter) {
  const int n = DataCount;
  const CH_DATA_TYPE* const src = DataBlock(lane.source);
  CH_DATA_TYPE* const smooth = DataBlock(lane.smooth);
  CH_DATA_TYPE* const diff = DataBlock(lane.diff);
  Sums sum = {};
  if (k > 0) {
    for (int j = 0; j < std::min(k, n); ++j) {
      enter(j);
      Add(sum, src[j].val);
    }
  }
  for (int i = 0; i < n; ++i) {
    float* y = smooth[i].val;
    if (k == 0) {
      enter(i);
      std::copy_n(src[i].val, kSeries, y);
    } else {
      const int lo = i - k;
      const int hi = i + k;
      if (hi < n) enter(hi);
      const double count = std::min(hi, n - 1) - std::max(lo, 0) + 1;
      // The order of subtraction and addition is part of the result's rounding.
      if (lo > 0) Sub(sum, src[lo - 1].val);
      if (hi < n) Add(sum, src[hi].val);
      StoreMean(sum, count, y);
    }
    if (i > 0) {
      const float* y0 = smooth[i - 1].val;
      float* d = diff[i - 1].val;
      for (int v = 0; v < kSeries; ++v) d[v] = y[v] - y0[v];
    }
  }
  if (n > 0) std::fill_n(diff[n - 1].val, kSeries, 0.0f);
  NoteBlockWritten(lane.smooth, n);
  NoteBlockWritten(lane.diff, n);
}

// A lane whose three blocks were never written would only write zeros over zeros; skipping
// it keeps an empty channel's blocks out of memory.
bool Empty(const Lane& l) {
  return BlockWrittenTo(l.source) == 0 && BlockWrittenTo(l.smooth) == 0 &&
         BlockWrittenTo(l.diff) == 0;
}

struct NoEnter {
  void operator()(int) const {}
};

// Every lane is independent of the others, so they are shared out between two threads;
// the values are those of one thread doing them in turn.
// Below this many records a second thread costs more than it saves.
constexpr std::int32_t kParallelRecords = 50000;

template <class Last>
void RunLanes(const Lane* lanes, int channel_lanes, const Lane* last, int k, Last enter_last) {
  Lane work[kChannels];
  int n = 0;
  for (int l = 0; l < channel_lanes; ++l)
    if (!Empty(lanes[l])) work[n++] = lanes[l];
  const auto run = [&](int from, int to) {
    for (int l = from; l < to; ++l) SmoothAndDifferentiate(work[l], k, NoEnter{});
  };
  // The last lane computes its source as it goes: from eight channels that is about three
  // lanes' work more, so the second thread takes more of the others.
  const int split = last ? std::min(n, (n + 3) / 2) : n / 2;
  std::thread second;
  if (DataCount >= kParallelRecords && split > 0) second = std::thread(run, 0, split);
  run(second.joinable() ? split : 0, n);
  if (last) SmoothAndDifferentiate(*last, k, enter_last);
  if (second.joinable()) second.join();
}

int AveHalfWidth() { return std::clamp(Controls.AveComboBox, 0, kAveItemCount - 1); }

// Lanes of every channel of the recording, and optionally of the channel average.
int ChannelLanes(Lane* lanes) {
  const int channels = std::clamp(ChCount, 0, kChannels);
  for (int c = 0; c < channels; ++c) lanes[c] = {kRawBlock(c), kSmoothBlock(c), kDiffBlock(c)};
  return channels;
}

// Computes block 8 of a record from the enabled channels' raw blocks.
class ChannelAverage {
 public:
  ChannelAverage() {
    for (int c = 0; c < std::clamp(ChCount, 0, kChannels); ++c)
      if (ChOn[c]) enabled_[n_++] = DataBlock(kRawBlock(c));
    add_ = DataBlock(kAddBlock);
    NoteBlockWritten(kAddBlock, DataCount);
  }
  void operator()(int j) const {
    float* const out = add_[j].val;
    for (int v = 0; v < kSeries; ++v) {
      double s = 0;
      for (int e = 0; e < n_; ++e) s += enabled_[e][j].val[v];
      out[v] = n_ > 0 ? static_cast<float>(s / n_) : 0.0f;
    }
  }

 private:
  const CH_DATA_TYPE* enabled_[kChannels] = {};
  CH_DATA_TYPE* add_ = nullptr;
  int n_ = 0;
};

constexpr Lane kAddLane{kAddBlock, kSmoothAddBlock, kDiffAddBlock};

}  // namespace

void CalcCompareData() {
  if (IsProcFile || DataCount == 0 || !DerivedSignalsWanted) return;
  Lane lanes[kChannels];
  RunLanes(lanes, ChannelLanes(lanes), nullptr, AveHalfWidth(), NoEnter{});
}

void CalcAddData() {
  AverageRecomputePending = false;
  if (IsProcFile || DataCount == 0 || !DerivedSignalsWanted) return;
  GetSettings();
  // The average of a record depends on that record alone: both halves at once, then the
  // one running sum over them.
  const ChannelAverage average;
  const auto fill = [&average](int from, int to) {
    for (int j = from; j < to; ++j) average(j);
  };
  const int n = DataCount;
  std::thread second;
  if (n >= kParallelRecords) second = std::thread(fill, n / 2, n);
  fill(0, second.joinable() ? n / 2 : n);
  if (second.joinable()) second.join();
  SmoothAndDifferentiate(kAddLane, AveHalfWidth(), NoEnter{});
}

void CalcAllDerived() {
  AverageRecomputePending = false;
  if (IsProcFile || DataCount == 0 || !DerivedSignalsWanted) return;
  GetSettings();
  Lane lanes[kChannels];
  RunLanes(lanes, ChannelLanes(lanes), &kAddLane, AveHalfWidth(), ChannelAverage());
}

}  // namespace lumetra
