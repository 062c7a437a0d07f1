#include "processing/signals.h"

#include <algorithm>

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
  const bool r1[5] = {false, r1on && w.Region1Data1CheckBox.checked, r1on && w.Region1Data2CheckBox.checked,
                      r1on && w.Region1Data3CheckBox.checked, r1on && w.Region1Data4CheckBox.checked};
  const bool r2[3] = {false, r2on && w.Region2Data1CheckBox.checked, r2on && w.Region2Data2CheckBox.checked};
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

// One source block smoothed into one block and differentiated into another.
struct Lane {
  int source, smooth, diff;
};

// Centred moving average of half-width k over records 0..n-1 and the differential of the
// smoothed values, for every lane and all ten series in one walk over the records: the
// cost is memory traffic, so each record is visited once. `enter(j)` runs once for each
// record j, in ascending order, before record j's source values are first read, so that a
// source block can be computed as the window reaches it.
template <class Enter>
void SmoothAndDifferentiate(const Lane* lanes, int lane_count, int k, Enter enter) {
  const int n = DataCount;
  DATA_TYPE* const r = DataBuf;
  double sum[kChannels + 1][kSeries] = {};
  if (k > 0) {
    for (int j = 0; j < std::min(k, n); ++j) {
      enter(j);
      for (int l = 0; l < lane_count; ++l)
        for (int v = 0; v < kSeries; ++v) sum[l][v] += r[j].block[lanes[l].source].val[v];
    }
  }
  for (int i = 0; i < n; ++i) {
    if (k == 0) {
      enter(i);
      for (int l = 0; l < lane_count; ++l)
        std::copy_n(r[i].block[lanes[l].source].val, kSeries, r[i].block[lanes[l].smooth].val);
    } else {
      const int lo = i - k;
      const int hi = i + k;
      if (hi < n) enter(hi);
      const double count = std::min(hi, n - 1) - std::max(lo, 0) + 1;
      for (int l = 0; l < lane_count; ++l) {
        const int src = lanes[l].source;
        double* s = sum[l];
        // The order of subtraction and addition is part of the result's rounding.
        if (lo > 0)
          for (int v = 0; v < kSeries; ++v) s[v] -= r[lo - 1].block[src].val[v];
        if (hi < n)
          for (int v = 0; v < kSeries; ++v) s[v] += r[hi].block[src].val[v];
        float* y = r[i].block[lanes[l].smooth].val;
        for (int v = 0; v < kSeries; ++v) y[v] = static_cast<float>(s[v] / count);
      }
    }
    if (i > 0) {
      for (int l = 0; l < lane_count; ++l) {
        const float* y0 = r[i - 1].block[lanes[l].smooth].val;
        const float* y1 = r[i].block[lanes[l].smooth].val;
        float* d = r[i - 1].block[lanes[l].diff].val;
        for (int v = 0; v < kSeries; ++v) d[v] = y1[v] - y0[v];
      }
    }
  }
  if (n > 0)
    for (int l = 0; l < lane_count; ++l) std::fill_n(r[n - 1].block[lanes[l].diff].val, kSeries, 0.0f);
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
      if (ChOn[c]) enabled_[n_++] = c;
  }
  void operator()(int j) const {
    CH_DATA_TYPE* const b = DataBuf[j].block;
    for (int v = 0; v < kSeries; ++v) {
      double s = 0;
      for (int e = 0; e < n_; ++e) s += b[enabled_[e]].val[v];
      b[kAddBlock].val[v] = n_ > 0 ? static_cast<float>(s / n_) : 0.0f;
    }
  }

 private:
  int enabled_[kChannels] = {};
  int n_ = 0;
};

constexpr Lane kAddLane{kAddBlock, kSmoothAddBlock, kDiffAddBlock};

}  // namespace

void CalcCompareData() {
  if (IsProcFile || DataCount == 0 || !DerivedSignalsWanted) return;
  Lane lanes[kChannels];
  SmoothAndDifferentiate(lanes, ChannelLanes(lanes), AveHalfWidth(), [](int) {});
}

void CalcAddData() {
  AverageRecomputePending = false;
  if (IsProcFile || DataCount == 0 || !DerivedSignalsWanted) return;
  GetSettings();
  SmoothAndDifferentiate(&kAddLane, 1, AveHalfWidth(), ChannelAverage());
}

void CalcAllDerived() {
  AverageRecomputePending = false;
  if (IsProcFile || DataCount == 0 || !DerivedSignalsWanted) return;
  GetSettings();
  Lane lanes[kChannels + 1];
  const int channels = ChannelLanes(lanes);
  lanes[channels] = kAddLane;
  SmoothAndDifferentiate(lanes, channels + 1, AveHalfWidth(), ChannelAverage());
}

}  // namespace lumetra
