#include "processing/signals.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "processing/quotient.h"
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

#if defined(__x86_64__) || defined(__i386__)
#define LUMETRA_WIDE_SUMS 1
bool WideSumsAvailable() {
  __builtin_cpu_init();  // this runs before main
  return __builtin_cpu_supports("avx2");
}
#else
bool WideSumsAvailable() { return false; }
#endif
bool g_wide_sums = WideSumsAvailable();

// Ten series side by side in vectors of doubles: the running sums below do the same double
// operations, in the same order, as one series at a time would. Narrow sums are five
// pairs; wide ones, where the processor has AVX2, two quads and a pair: fewer
// instructions for the same operations, the conversions from float most of all.
struct NarrowSums {
  static constexpr int kParts = kSeries / 2;
  static constexpr bool kVex = false;
  static constexpr int First(int part) { return 2 * part; }
  Pair p[kParts];
  template <int I>
  Pair& Part() {
    return p[I];
  }
};

struct WideSums {
  static constexpr int kParts = 3;
  static constexpr bool kVex = true;
  static constexpr int First(int part) { return 4 * part; }
  Quad a, b;
  Pair c;
  template <int I>
  auto& Part() {
    if constexpr (I == 0)
      return a;
    else if constexpr (I == 1)
      return b;
    else
      return c;
  }
};
static_assert(kSeries == 10, "the sums hold ten series");

// f(I) for every part I of S, unrolled: as loops the sums go through memory on every
// record, and a walk takes twice as long.
template <class S, class F, int... I>
[[gnu::always_inline]] inline void EachPart(F f, std::integer_sequence<int, I...>) {
  (f(std::integral_constant<int, I>{}), ...);
}
template <class S, class F>
[[gnu::always_inline]] inline void EachPart(F f) {
  EachPart<S>(f, std::make_integer_sequence<int, S::kParts>{});
}

// Floats at v converted to doubles. In GCC's AVX2 walks by hand: there it converts the
// floats of a vector in halves, through memory, at twice the cost.
template <class V, bool kVex>
[[gnu::always_inline]] inline V LoadPart(const float* v) {
#ifdef __clang__
  if constexpr (false) {
#else
  if constexpr (kVex) {
#endif
    struct Floats {
      float f[sizeof(V) / sizeof(double)];
    };
    V d;
    asm("vcvtps2pd %1, %0" : "=x"(d) : "m"(*reinterpret_cast<const Floats*>(v)));
    return d;
  } else {
    FloatsOf<V> f;
    std::memcpy(&f, v, sizeof f);
    return __builtin_convertvector(f, V);
  }
}

template <class V>
[[gnu::always_inline]] inline void StorePart(V m, float* y) {
  const FloatsOf<V> f = __builtin_convertvector(m, FloatsOf<V>);
  std::memcpy(y, &f, sizeof f);
}

template <class S>
[[gnu::always_inline]] inline void Sub(S& s, const float* v) {
  EachPart<S>([&](auto i) __attribute__((always_inline)) {
    auto& x = s.template Part<i>();
    x -= LoadPart<std::remove_reference_t<decltype(x)>, S::kVex>(v + S::First(i));
  });
}

template <class S>
[[gnu::always_inline]] inline void Add(S& s, const float* v) {
  EachPart<S>([&](auto i) __attribute__((always_inline)) {
    auto& x = s.template Part<i>();
    x += LoadPart<std::remove_reference_t<decltype(x)>, S::kVex>(v + S::First(i));
  });
}

// The means rounded to float as sum / count gives them, by multiplications (see Unsure).
template <class S>
[[gnu::always_inline]] inline void StoreMean(S& s, const Divisor& count, float* y) {
  EachPart<S>([&](auto i) __attribute__((always_inline)) {
    StorePart(Quotient(s.template Part<i>(), count), y + S::First(i));
  });
}

// StoreMean for a count that is a power of two, by its reciprocal: the same values.
template <class S>
[[gnu::always_inline]] inline void StoreScaled(S& s, double reciprocal, float* y) {
  EachPart<S>([&](auto i) __attribute__((always_inline)) {
    StorePart(s.template Part<i>() * reciprocal, y + S::First(i));
  });
}

// One source block smoothed into one block and differentiated into another.
struct Lane {
  int source, smooth, diff;
};

// The copies of one block's fields, and how far their sinks have been told.
struct Copies {
  // Records a sink is told of at a time: its work on them finds them in the cache.
  static constexpr int kStretch = 4096;
  const FieldCopy* first = nullptr;
  int n = 0;
  int told = 0;
  void Put(int record, const float* values) const {
    for (int c = 0; c < n; ++c) first[c].to[record] = values[first[c].series];
  }
  void Tell(int from, int to) const {
    if (to > from)
      for (int c = 0; c < n; ++c)
        if (first[c].sink) first[c].sink->Filled(from, to);
  }
  // Records [0, upto) are put: the sinks are told of the whole stretches among them.
  void Progress(int upto) {
    const int edge = upto / kStretch * kStretch;
    if (edge > told) {
      Tell(told, edge);
      told = edge;
    }
  }
  void Finish(int count) {
    Tell(told, count);
    told = count;
  }
};

// The copies of block b, gathered together at the front of `all` (reordered).
Copies CopiesOf(int b, std::span<FieldCopy> all) {
  const auto end = std::stable_partition(all.begin(), all.end(),
                                         [b](const FieldCopy& c) { return c.block == b; });
  return {all.data(), static_cast<int>(end - all.begin())};
}

// Centred moving average of half-width k over records 0..n-1 and, when `with_diff`, the
// differential of the smoothed values, all ten series in one walk over the records: the
// cost is memory traffic, so each record is visited once. `enter(from, to)` runs for
// records [from, to), in ascending order, before their source values are first read, so
// that a source block can be computed as the window reaches it.
template <class S, class Enter>
[[gnu::always_inline]] inline void SmoothAs(const Lane& lane, int k, bool with_diff, Enter& enter,
                                            const Copies& smooth_copies_in,
                                            const Copies& diff_copies_in) {
  Copies smooth_copies = smooth_copies_in, diff_copies = diff_copies_in;
  const int n = DataCount;
  const CH_DATA_TYPE* const src = detail::BlockArray(lane.source);
  CH_DATA_TYPE* const smooth = detail::BlockArray(lane.smooth);
  CH_DATA_TYPE* const diff = detail::BlockArray(lane.diff);
  int entered = 0;
  const auto enter_through = [&](int to) {
    to = std::min(to, n);
    if (to > entered) enter(entered, to);
    entered = std::max(entered, to);
  };
  S sum = {};
  const Divisor whole(2 * k + 1);  // the window's count away from the ends
  if (k > 0) {
    enter_through(k);
    for (int j = 0; j < std::min(k, n); ++j) Add(sum, src[j].val);
  }
  // A stretch at a time, calling out only between stretches: around a call the sums would
  // be kept in memory, and every record would wait on them there.
  for (int from = 0; from < n; from += Copies::kStretch) {
    const int to = std::min(n, from + Copies::kStretch);
    enter_through(to + k);
    S s = sum;
    for (int i = from; i < to; ++i) {
      float* y = smooth[i].val;
      if (k == 0) {
        std::copy_n(src[i].val, kSeries, y);
      } else {
        const int lo = i - k;
        const int hi = i + k;
        const int count = std::min(hi, n - 1) - std::max(lo, 0) + 1;
        // The order of subtraction and addition is part of the result's rounding.
        if (lo > 0) Sub(s, src[lo - 1].val);
        if (hi < n) Add(s, src[hi].val);
        if (count == 2 * k + 1)
          StoreMean(s, whole, y);
        else
          StoreMean(s, Divisor(count), y);
      }
      smooth_copies.Put(i, y);
      if (with_diff && i > 0) {
        const float* y0 = smooth[i - 1].val;
        float* d = diff[i - 1].val;
#pragma GCC unroll 10
        for (int v = 0; v < kSeries; ++v) d[v] = y[v] - y0[v];
        diff_copies.Put(i - 1, d);
      }
    }
    sum = s;
    smooth_copies.Progress(to);
    if (with_diff) diff_copies.Progress(to - 1);
  }
  smooth_copies.Finish(n);
  NoteBlockWritten(lane.smooth, n);
  if (with_diff) {
    if (n > 0) {
      std::fill_n(diff[n - 1].val, kSeries, 0.0f);
      diff_copies.Put(n - 1, diff[n - 1].val);
    }
    diff_copies.Finish(n);
    NoteBlockWritten(lane.diff, n);
  }
}

#ifdef LUMETRA_WIDE_SUMS
template <class Enter>
[[gnu::target("avx2")]] void SmoothWide(const Lane& lane, int k, bool with_diff, Enter& enter,
                                        const Copies& smooth_copies, const Copies& diff_copies) {
  SmoothAs<WideSums>(lane, k, with_diff, enter, smooth_copies, diff_copies);
}
#endif

template <class Enter>
void SmoothAndDifferentiate(const Lane& lane, int k, bool with_diff, Enter enter,
                            Copies smooth_copies, Copies diff_copies) {
#ifdef LUMETRA_WIDE_SUMS
  if (g_wide_sums) return SmoothWide(lane, k, with_diff, enter, smooth_copies, diff_copies);
#endif
  SmoothAs<NarrowSums>(lane, k, with_diff, enter, smooth_copies, diff_copies);
}

// The differential of a lane whose smoothed block is computed.
void Differentiate(const Lane& lane, Copies copies) {
  const int n = DataCount;
  const CH_DATA_TYPE* const smooth = detail::BlockArray(lane.smooth);
  CH_DATA_TYPE* const diff = detail::BlockArray(lane.diff);
  for (int i = 0; i + 1 < n; ++i) {
    for (int v = 0; v < kSeries; ++v) diff[i].val[v] = smooth[i + 1].val[v] - smooth[i].val[v];
    copies.Put(i, diff[i].val);
    copies.Progress(i + 1);
  }
  if (n > 0) {
    std::fill_n(diff[n - 1].val, kSeries, 0.0f);
    copies.Put(n - 1, diff[n - 1].val);
  }
  copies.Finish(n);
  NoteBlockWritten(lane.diff, n);
}

// A lane whose three blocks were never written would only write zeros over zeros; skipping
// it keeps an empty channel's blocks out of memory.
bool Empty(const Lane& l) {
  return BlockWrittenTo(l.source) == 0 && BlockWrittenTo(l.smooth) == 0 &&
         BlockWrittenTo(l.diff) == 0;
}

struct NoEnter {
  void operator()(int, int) const {}
};

constexpr std::uint32_t Bit(int b) { return std::uint32_t{1} << b; }

// What each owed block is computed with, as the controls stood when it became owed.
int g_half_width[kBlocks] = {};
bool g_average_of[kChannels] = {};  // the channels the average is taken over

// Computes block 8 of a record from the raw blocks of the channels it is taken over.
class ChannelAverage {
 public:
  explicit ChannelAverage(Copies copies) : copies_(copies) {
    for (int c = 0; c < kChannels; ++c)
      if (g_average_of[c]) enabled_[n_++] = detail::BlockArray(kRawBlock(c));
    add_ = detail::BlockArray(kAddBlock);
    NoteBlockWritten(kAddBlock, DataCount);
  }
  // Records [from, to): as the smoothing of the average enters them.
  void operator()(int from, int to) const { Fill(from, to); }

  // Records [from, to), the loop over the channels unrolled for their number; a division by
  // 2, 4 or 8 is the exact multiplication it equals. With no channel, zeros.
  void Fill(int from, int to) const {
#ifdef LUMETRA_WIDE_SUMS
    if (g_wide_sums) return FillWide(from, to);
#endif
    FillAs<NarrowSums>(from, to);
  }

 private:
#ifdef LUMETRA_WIDE_SUMS
  [[gnu::target("avx2")]] void FillWide(int from, int to) const { FillAs<WideSums>(from, to); }
#endif

  template <class S>
  [[gnu::always_inline]] void FillAs(int from, int to) const {
    switch (n_) {
      case 1:
        return FillN<S, 1>(from, to);
      case 2:
        return FillN<S, 2>(from, to);
      case 3:
        return FillN<S, 3>(from, to);
      case 4:
        return FillN<S, 4>(from, to);
      case 5:
        return FillN<S, 5>(from, to);
      case 6:
        return FillN<S, 6>(from, to);
      case 7:
        return FillN<S, 7>(from, to);
      case 8:
        return FillN<S, 8>(from, to);
      default:
        for (int j = from; j < to; ++j) {
          std::fill_n(add_[j].val, kSeries, 0.0f);
          copies_.Put(j, add_[j].val);
        }
    }
  }

  template <class S, int N>
  [[gnu::always_inline]] void FillN(int from, int to) const {
    const Divisor divisor(N);
    for (int j = from; j < to; ++j) {
      S s = {};
#pragma GCC unroll 8
      for (int e = 0; e < N; ++e) Add(s, enabled_[e][j].val);
      float* const out = add_[j].val;
      if constexpr ((N & (N - 1)) == 0)
        StoreScaled(s, 1.0 / N, out);
      else
        StoreMean(s, divisor, out);
      copies_.Put(j, out);
    }
  }

  const CH_DATA_TYPE* enabled_[kChannels] = {};
  CH_DATA_TYPE* add_ = nullptr;
  int n_ = 0;
  Copies copies_;
};

constexpr Lane kAddLane{kAddBlock, kSmoothAddBlock, kDiffAddBlock};

// The channel average computed a stretch at a time by whichever thread comes first: a
// helper takes stretch after stretch, and the lane that smooths the average takes the next
// one itself whenever its window reaches one not yet computed. The smoothing thus overlaps
// the averaging, which reads every ticked channel and is most of the work.
class SharedAverage {
 public:
  explicit SharedAverage(Copies copies)
      : fill_(copies),
        copies_(copies),
        stretches_((DataCount + kStretch - 1) / kStretch),
        done_(std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(stretches_))) {}

  // The helper's work: stretches until none is left.
  void Help() {
    while (ComputeNext()) {
    }
  }

  // The smoothing lane's `enter`: the averages of records [from, to) are there when this
  // returns.
  void operator()(int from, int to) {
    for (int s = from / kStretch; s <= (to - 1) / kStretch; ++s) {
      const std::atomic<bool>& done = done_[static_cast<std::size_t>(s)];
      while (!done.load(std::memory_order_acquire))
        if (!ComputeNext()) std::this_thread::yield();  // the helper is finishing it
    }
  }

 private:
  // Multiple of 8, as the sinks' stretches start.
  static constexpr int kStretch = 4096;

  bool ComputeNext() {
    const int s = next_.fetch_add(1, std::memory_order_relaxed);
    if (s >= stretches_) return false;
    const int from = s * kStretch;
    const int to = std::min(DataCount, from + kStretch);
    fill_.Fill(from, to);
    copies_.Tell(from, to);
    done_[static_cast<std::size_t>(s)].store(true, std::memory_order_release);
    return true;
  }

  const ChannelAverage fill_;
  const Copies copies_;
  const int stretches_;
  std::unique_ptr<std::atomic<bool>[]> done_;
  std::atomic<int> next_{0};
};

// Below this many records a second thread costs more than it saves.
constexpr std::int32_t kParallelRecords = 50000;

// One lane's owed work: both blocks, the smoothed one alone, or the differential from the
// smoothed one; and the copies of their fields.
struct Work {
  Lane lane;
  bool smooth, diff;
  Copies smooth_copies, diff_copies;
};

template <class Enter>
void Do(const Work& w, Enter enter) {
  if (w.smooth)
    SmoothAndDifferentiate(w.lane, g_half_width[w.lane.smooth], w.diff, enter, w.smooth_copies,
                           w.diff_copies);
  else if (w.diff)
    Differentiate(w.lane, w.diff_copies);
}

// Computes the owed blocks among `wanted` and those they are computed from. Every lane is
// independent of the others, so they are shared out between two threads; the values are
// those of one thread doing them in turn.
std::uint32_t ComputeOwed(std::uint32_t wanted, std::span<const FieldCopy> copies) {
  const std::uint32_t owed = OwedBlocks();
  std::uint32_t need = wanted & owed;
  for (int b = 0; b <= kAddBlock; ++b)
    if (need & Bit(kDiffBlock(b))) need |= owed & Bit(kSmoothBlock(b));
  if (need & Bit(kSmoothAddBlock)) need |= owed & Bit(kAddBlock);
  if (need == 0) return 0;
  std::vector<FieldCopy> sorted(copies.begin(), copies.end());
  std::span<FieldCopy> rest(sorted);
  const auto copies_of = [&](int b) {
    if (!(need & Bit(b))) return Copies{};
    const Copies c = CopiesOf(b, rest);
    rest = rest.subspan(static_cast<std::size_t>(c.n));
    return c;
  };
  Work work[kChannels];
  int n = 0;
  for (int c = 0; c < kChannels; ++c) {
    const Work w{{kRawBlock(c), kSmoothBlock(c), kDiffBlock(c)},
                 (need & Bit(kSmoothBlock(c))) != 0,
                 (need & Bit(kDiffBlock(c))) != 0,
                 copies_of(kSmoothBlock(c)),
                 copies_of(kDiffBlock(c))};
    if (w.smooth || w.diff) work[n++] = w;
  }
  const Work add{kAddLane, (need & Bit(kSmoothAddBlock)) != 0, (need & Bit(kDiffAddBlock)) != 0,
                 copies_of(kSmoothAddBlock), copies_of(kDiffAddBlock)};
  const Copies average_copies = copies_of(kAddBlock);
  const bool average = (need & Bit(kAddBlock)) != 0;
  const bool add_lane = add.smooth || add.diff;
  const bool parallel = DataCount >= kParallelRecords;
  // With channel lanes to share out, the average is computed as its lane's window reaches
  // it; alone, it is computed first on both threads (a record's average depends on that
  // record alone) and then smoothed.
  if (average && add.smooth && n == 0 && parallel) {
    SharedAverage shared(average_copies);
    std::thread helper([&shared] { shared.Help(); });
    Do(add, std::ref(shared));
    helper.join();
    BlocksSettled(need);
    return need;
  }
  const bool average_first = average && (!add.smooth || n == 0);
  if (average_first) {
    const ChannelAverage fill(average_copies);
    const auto part = [&fill, &average_copies](int from, int to) {
      fill.Fill(from, to);
      average_copies.Tell(from, to);
    };
    // Halves meet at a multiple of 8: a sink's work on a stretch starts there.
    const int half = DataCount / 16 * 8;
    std::thread second;
    if (parallel) second = std::thread(part, half, DataCount);
    part(0, second.joinable() ? half : DataCount);
    if (second.joinable()) second.join();
  }
  const auto run = [&](int from, int to) {
    for (int l = from; l < to; ++l) Do(work[l], NoEnter{});
  };
  // The average's lane computes its source as it goes: from eight channels that is about
  // three lanes' work more, so the second thread takes more of the others.
  const int split = add_lane ? std::min(n, (n + 3) / 2) : n / 2;
  std::thread second;
  if (parallel && split > 0) second = std::thread(run, 0, split);
  run(second.joinable() ? split : 0, n);
  if (average && !average_first) {
    Do(add, ChannelAverage(average_copies));
    average_copies.Tell(0, DataCount);
  } else if (add_lane)
    Do(add, NoEnter{});
  if (second.joinable()) second.join();
  BlocksSettled(need);
  return need;
}

int AveHalfWidth() { return std::clamp(Controls.AveComboBox, 0, kAveItemCount - 1); }

void OweChannelLanes() {
  const int k = AveHalfWidth();
  std::uint32_t blocks = 0;
  for (int c = 0; c < std::clamp(ChCount, 0, kChannels); ++c) {
    const Lane l{kRawBlock(c), kSmoothBlock(c), kDiffBlock(c)};
    if (Empty(l)) continue;
    g_half_width[l.smooth] = g_half_width[l.diff] = k;
    blocks |= Bit(l.smooth) | Bit(l.diff);
  }
  OweBlocks(blocks, ComputeOwed);
}

void OweAverageLane() {
  GetSettings();
  const int channels = std::clamp(ChCount, 0, kChannels);
  for (int c = 0; c < kChannels; ++c) g_average_of[c] = c < channels && ChOn[c];
  g_half_width[kSmoothAddBlock] = g_half_width[kDiffAddBlock] = AveHalfWidth();
  OweBlocks(Bit(kAddBlock) | Bit(kSmoothAddBlock) | Bit(kDiffAddBlock), ComputeOwed);
}

}  // namespace

bool UseWideSums(bool wanted) {
  g_wide_sums = wanted && WideSumsAvailable();
  return g_wide_sums;
}

void CalcCompareData() {
  if (IsProcFile || DataCount == 0 || !DerivedSignalsWanted) return;
  OweChannelLanes();
}

void CalcAddData() {
  AverageRecomputePending = false;
  if (IsProcFile || DataCount == 0 || !DerivedSignalsWanted) return;
  OweAverageLane();
}

void CalcAllDerived() {
  AverageRecomputePending = false;
  if (IsProcFile || DataCount == 0 || !DerivedSignalsWanted) return;
  OweChannelLanes();
  OweAverageLane();
}

}  // namespace lumetra
