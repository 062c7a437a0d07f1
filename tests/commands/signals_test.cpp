// Derived signals (moving average, differential, channel average), the display flags and the
// display-control handlers that recompute them.
#include "processing/signals.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "processing/handlers.h"
#include "processing/quotient.h"

namespace lumetra {
namespace {

using cmdtest::CommandTest;
using cmdtest::ScriptedUi;
using test::StoreSnapshot;

using Column = std::vector<float>;

// A measurement recording of `n` records put straight into the store, all zero.
void MakeRecording(int n, int channels) {
  std::fill(DataBuf, DataBuf + (n + 2), DATA_TYPE{});
  DataCount = n;
  ChCount = channels;
  DeviceType = 1;
  IsProcFile = false;
}

Column Get(int block, int series) {
  Column x(static_cast<std::size_t>(DataCount));
  for (int i = 0; i < DataCount; ++i)
    x[static_cast<std::size_t>(i)] = DataBuf[i].block[block].val[series];
  return x;
}

void Put(int block, int series, const Column& x) {
  for (int i = 0; i < DataCount; ++i)
    DataBuf[i].block[block].val[series] = x[static_cast<std::size_t>(i)];
}

// The moving average as the running sum walks it: one 64-bit sum carried along the records,
// one subtraction and one addition per step, the mean rounded to 32 bits.
Column RefSmooth(const Column& x, int k) {
  const int n = static_cast<int>(x.size());
  if (k == 0) return x;
  Column y(x.size());
  double s = 0;
  for (int j = 0; j < std::min(k, n); ++j) s += x[static_cast<std::size_t>(j)];
  for (int i = 0; i < n; ++i) {
    int lo = i - k;
    if (lo > 0)
      s -= x[static_cast<std::size_t>(lo - 1)];
    else
      lo = 0;
    int hi = i + k;
    if (hi < n)
      s += x[static_cast<std::size_t>(hi)];
    else
      hi = n - 1;
    y[static_cast<std::size_t>(i)] = static_cast<float>(s / (hi - lo + 1));
  }
  return y;
}

Column RefDiff(const Column& y) {
  Column d(y.size(), 0.0f);
  for (std::size_t i = 0; i + 1 < y.size(); ++i) d[i] = y[i + 1] - y[i];
  return d;
}

// Mean over the enabled channels of one record, summed in 64 bits in channel order.
Column RefAverage(const std::vector<int>& enabled, int series) {
  Column out(static_cast<std::size_t>(DataCount));
  for (int i = 0; i < DataCount; ++i) {
    double s = 0;
    for (int c : enabled) s += DataBuf[i].block[c].val[series];
    out[static_cast<std::size_t>(i)] =
        enabled.empty() ? 0.0f : static_cast<float>(s / static_cast<double>(enabled.size()));
  }
  return out;
}

// Bit-for-bit equality, reporting the first differing record.
::testing::AssertionResult SameBits(const Column& actual, const Column& expected) {
  if (actual.size() != expected.size()) return ::testing::AssertionFailure() << "sizes differ";
  for (std::size_t i = 0; i < actual.size(); ++i)
    if (std::bit_cast<std::uint32_t>(actual[i]) != std::bit_cast<std::uint32_t>(expected[i]))
      return ::testing::AssertionFailure()
             << "record " << i << ": " << actual[i] << " (0x" << std::hex
             << std::bit_cast<std::uint32_t>(actual[i]) << "), expected " << expected[i] << " (0x"
             << std::bit_cast<std::uint32_t>(expected[i]) << ")";
  return ::testing::AssertionSuccess();
}

// The average's blocks against the reference, series by series: the average over `enabled`,
// its moving average of half-width k and their differential.
::testing::AssertionResult AverageLaneMatches(const std::vector<int>& enabled, int k) {
  for (int v = 0; v < kSeries; ++v) {
    const Column a = RefAverage(enabled, v), y = RefSmooth(a, k);
    const std::pair<int, Column> blocks[] = {
        {kAddBlock, a}, {kSmoothAddBlock, y}, {kDiffAddBlock, RefDiff(y)}};
    for (const auto& [block, expected] : blocks)
      if (auto same = SameBits(Get(block, v), expected); !same)
        return same << " (block " << block << ", series " << v << ")";
  }
  return ::testing::AssertionSuccess();
}

// Only the CH check boxes of `enabled` count in the average.
void EnableOnly(const std::vector<int>& enabled) {
  for (auto& box : Controls.ChCheckBoxes) box = {true, true, false};
  for (int c : enabled) Controls.ChCheckBoxes[c].checked = true;
}

// Small values, from a thousandth to ten, with rare spikes up to a billion, both signs: a
// spike leaves its rounding error behind in a running sum, so a 32-bit sum, or a window
// summed afresh for every record, rounds differently from the 64-bit running sum.
float RandomValue(std::mt19937& rng) {
  std::uniform_real_distribution<float> mant(-1.0f, 1.0f);
  std::uniform_int_distribution<int> small_exp(-3, 1), spike_exp(7, 9), pick(0, 29);
  const int e = pick(rng) == 0 ? spike_exp(rng) : small_exp(rng);
  return mant(rng) * std::pow(10.0f, static_cast<float>(e));
}

void FillRandomRaw(std::mt19937& rng) {
  for (int i = 0; i < DataCount; ++i)
    for (int c = 0; c < ChCount; ++c)
      for (float& v : DataBuf[i].block[c].val) v = RandomValue(rng);
}

class DerivedSignalsTest : public CommandTest {};

struct WorkedExample {
  const char* name;
  int ave;  // AveComboBox item index
  Column raw, smooth, diff;
};

float F(double v) { return static_cast<float>(v); }

TEST_F(DerivedSignalsTest, WorkedExamplesOfTheMovingAverageAndTheDifferential) {
  const float third = F(10.0 / 3);
  const std::vector<WorkedExample> examples = {
      {"3 points", 1, {1, 2, 3, 4}, {1.5f, 2, 3, 3.5f}, {0.5f, 1, 0.5f, 0}},
      {"5 points, divisors 3 4 5 5 4 3",
       2,
       {0, 0, 10, 0, 0, 0},
       {third, 2.5f, 2, 2, 2.5f, 0},
       {2.5f - third, -0.5f, 0, 0.5f, -2.5f, 0}},
      {"11 points over 3 records", 5, {1, 2, 6}, {3, 3, 3}, {0, 0, 0}},
      {"none", 0, {1, -2, 0.1f}, {1, -2, 0.1f}, {-3, 0.1f + 2, 0}},
      {"one record, none", 0, {7.25f}, {7.25f}, {0}},
      {"one record, 3 points", 1, {7.25f}, {7.25f}, {0}},
      {"one record, 11 points", 5, {7.25f}, {7.25f}, {0}},
  };
  for (const auto& ex : examples) {
    SCOPED_TRACE(ex.name);
    MakeRecording(static_cast<int>(ex.raw.size()), 4);
    // The same column in the first and in the last series of two channels: every series of
    // every channel is processed.
    Put(kRawBlock(0), 0, ex.raw);
    Put(kRawBlock(3), 9, ex.raw);
    Controls.AveComboBox = ex.ave;
    EnableOnly({3});
    CalcCompareData();
    CalcAddData();
    for (int c : {0, 3}) {
      const int v = c == 0 ? 0 : 9;
      EXPECT_TRUE(SameBits(Get(kSmoothBlock(c), v), ex.smooth)) << "channel " << c + 1;
      EXPECT_TRUE(SameBits(Get(kDiffBlock(c), v), ex.diff)) << "channel " << c + 1;
    }
    // The average of the single enabled channel takes the same way through 17 and 26.
    EXPECT_TRUE(SameBits(Get(kAddBlock, 9), ex.raw));
    EXPECT_TRUE(SameBits(Get(kSmoothAddBlock, 9), ex.smooth));
    EXPECT_TRUE(SameBits(Get(kDiffAddBlock, 9), ex.diff));
  }
}

TEST_F(DerivedSignalsTest, NoneCopiesTheRawValuesBitForBit) {
  // Values a computed mean of one record would not keep: negative zero, the smallest
  // subnormal, the largest float.
  const Column raw = {-0.0f, std::numeric_limits<float>::denorm_min(), FLT_MAX, -1e-30f, 3.0f};
  MakeRecording(static_cast<int>(raw.size()), 2);
  for (int v = 0; v < kSeries; ++v) Put(kRawBlock(1), v, raw);
  Controls.AveComboBox = 0;
  EnableOnly({1});
  CalcCompareData();
  CalcAddData();
  for (int v = 0; v < kSeries; ++v) {
    EXPECT_TRUE(SameBits(Get(kSmoothBlock(1), v), raw)) << "series " << v;
    EXPECT_TRUE(SameBits(Get(kDiffBlock(1), v), RefDiff(raw))) << "series " << v;
    // The mean of one channel is a computed sum (0 + -0 is +0), not a copy.
    EXPECT_TRUE(SameBits(Get(kAddBlock, v), RefAverage({1}, v))) << "series " << v;
    EXPECT_TRUE(SameBits(Get(kSmoothAddBlock, v), Get(kAddBlock, v))) << "series " << v;
  }
}

// Every width on random data of several lengths, against the running sum computed here, to
// the last bit: channels, their average, smoothed and differential blocks.
TEST_F(DerivedSignalsTest, EveryWidthMatchesTheRunningSumBitForBit) {
  std::mt19937 rng(20210304);
  for (int n : {1, 2, 5, 6, 11, 12, 23, 400}) {
    for (int k = 0; k < kAveItemCount; ++k) {
      SCOPED_TRACE("records " + std::to_string(n) + ", AveComboBox " + std::to_string(k));
      MakeRecording(n, 8);
      FillRandomRaw(rng);
      const std::vector<int> enabled = {0, 2, 3, 7};
      EnableOnly(enabled);
      Controls.AveComboBox = k;
      CalcCompareData();
      CalcAddData();
      for (int c = 0; c < 8; ++c)
        for (int v = 0; v < kSeries; ++v) {
          const Column y = RefSmooth(Get(kRawBlock(c), v), k);
          ASSERT_TRUE(SameBits(Get(kSmoothBlock(c), v), y))
              << "channel " << c + 1 << " series " << v;
          ASSERT_TRUE(SameBits(Get(kDiffBlock(c), v), RefDiff(y)))
              << "channel " << c + 1 << " series " << v;
        }
      ASSERT_TRUE(AverageLaneMatches(enabled, k));
    }
  }
}

// A recording long enough for the recomputation to share its work between two threads:
// the same bits as the running sum computed here, whichever command computes them.
TEST_F(DerivedSignalsTest, LongRecordingsMatchTheRunningSumBitForBit) {
  std::mt19937 rng(864000);
  const int n = 120001;
  for (const int way : {0, 1}) {
    SCOPED_TRACE(way == 0 ? "CalcCompareData, CalcAddData" : "CalcAllDerived");
    MakeRecording(n, 8);
    FillRandomRaw(rng);
    const std::vector<int> enabled = {1, 2, 6};
    EnableOnly(enabled);
    Controls.AveComboBox = 3;
    if (way == 0) {
      CalcCompareData();
      CalcAddData();
    } else {
      CalcAllDerived();
    }
    for (int c = 0; c < 8; ++c)
      for (int v = 0; v < kSeries; ++v) {
        const Column y = RefSmooth(Get(kRawBlock(c), v), 3);
        ASSERT_TRUE(SameBits(Get(kSmoothBlock(c), v), y)) << "channel " << c + 1 << " series " << v;
        ASSERT_TRUE(SameBits(Get(kDiffBlock(c), v), RefDiff(y)))
            << "channel " << c + 1 << " series " << v;
      }
    ASSERT_TRUE(AverageLaneMatches(enabled, 3));
  }
}

// Read before anything else, the smoothed average is smoothed while both threads still
// compute the average: with no smoothing at all the lane overtakes them and must wait or
// compute a stretch itself, and with a wide window it reads ahead of them.
TEST_F(DerivedSignalsTest, TheSmoothedAverageReadFirstMatchesTheRunningSumBitForBit) {
  std::mt19937 rng(86400);
  const int n = 200003;
  MakeRecording(n, 8);
  FillRandomRaw(rng);
  struct Case {
    int k;
    std::vector<int> enabled;  // eight divide by a multiplication, seven do not
  };
  const Case cases[] = {{0, {0, 1, 2, 3, 4, 5, 6, 7}}, {5, {0, 1, 2, 3, 4, 5, 7}}};
  for (const auto& [k, enabled] : cases) {
    SCOPED_TRACE(k);
    EnableOnly(enabled);
    Controls.AveComboBox = k;
    CalcAllDerived();
    ReadBlock(kSmoothAddBlock);
    ASSERT_EQ(OwedBlocks() & ((1u << kAddBlock) | (1u << kSmoothAddBlock)), 0u);
    ASSERT_NE(OwedBlocks() & (1u << kSmoothBlock(1)), 0u);  // the channels' lanes wait
    for (int v = 0; v < kSeries; ++v) {
      const Column a = RefAverage(enabled, v);
      ASSERT_TRUE(SameBits(Get(kAddBlock, v), a)) << "series " << v;
      ASSERT_TRUE(SameBits(Get(kSmoothAddBlock, v), RefSmooth(a, k))) << "series " << v;
    }
  }
}

// Readings of few decimals wandering around zero: neighbours of different binades, whose
// means often fall exactly halfway between two floats, where the means are taken with
// most care (see QuotientTest). Both vector widths of the walks, several counts.
TEST_F(DerivedSignalsTest, DecimalReadingsGiveTheRunningSumsBitsAtBothVectorWidths) {
  std::mt19937 rng(2026);
  const int n = 60013;
  MakeRecording(n, 8);
  // Thousandths, as changes of concentration are exported, with the odd zero and spike.
  std::uniform_int_distribution<int> step(-6, 6), pick(0, 499);
  for (int c = 0; c < 8; ++c)
    for (int v = 0; v < kSeries; ++v) {
      int level = 3 * c - v;
      for (int i = 0; i < n; ++i) {
        level = std::clamp(level + step(rng), -60, 60);
        const int r = pick(rng);
        float& x = DataBuf[i].block[c].val[v];
        x = r == 0 ? 0.0f : r == 1 ? 1e9f : static_cast<float>(level) / 1000.0f;
      }
    }
  struct Case {
    int k;
    std::vector<int> enabled;
  };
  const Case cases[] = {{1, {0, 1, 2, 3, 4, 5, 6}}, {2, {0, 1, 2, 3, 4, 5, 6, 7}}, {5, {1, 4, 6}}};
  const struct Restore {
    ~Restore() { UseWideSums(true); }
  } restore;
  for (const bool wide : {false, true}) {
    if (UseWideSums(wide) != wide) continue;  // no AVX2 here
    SCOPED_TRACE(wide ? "wide" : "narrow");
    for (const auto& [k, enabled] : cases) {
      SCOPED_TRACE(k);
      EnableOnly(enabled);
      Controls.AveComboBox = k;
      CalcAllDerived();
      ASSERT_TRUE(AverageLaneMatches(enabled, k));
      for (int c : enabled)
        for (int v = 0; v < kSeries; ++v)
          ASSERT_TRUE(SameBits(Get(kSmoothBlock(c), v), RefSmooth(Get(kRawBlock(c), v), k)))
              << "channel " << c + 1 << " series " << v;
    }
  }
}

// The quotient by multiplication, against the division, where they are most likely to part:
// sums whose quotient lies exactly halfway between two floats or a few units in the last
// place either side of it, at the edges of the float range, and the special values.
TEST(QuotientTest, RoundsToTheFloatOfTheDivision) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> mant(1.0f, 2.0f);
  std::uniform_int_distribution<int> exp(-30, 30);
  std::vector<double> sums;
  const double counts[] = {2, 3, 5, 7, 9, 11, 13, 21, 101, 201, 4001};
  for (double count : counts)
    for (int t = 0; t < 400; ++t) {
      const float f = std::ldexp(mant(rng), exp(rng)) * (t % 2 ? -1.0f : 1.0f);
      const double halfway = (static_cast<double>(f) + std::nextafter(f, 2 * f)) / 2;
      double s = halfway * count;  // exact: 25 significant bits times a small count
      for (int i = 0; i < 5; ++i) s = std::nextafter(s, -HUGE_VAL);
      for (int i = 0; i < 11; ++i, s = std::nextafter(s, HUGE_VAL)) sums.push_back(s);
    }
  const double edges[] = {0.0,
                          -0.0,
                          FLT_MIN,
                          FLT_MIN * 3.5,
                          FLT_TRUE_MIN * 3,
                          -FLT_TRUE_MIN * 7,
                          1e-43,
                          FLT_MAX,
                          static_cast<double>(FLT_MAX) * 3,
                          -static_cast<double>(FLT_MAX) * 2.0000001,
                          HUGE_VAL,
                          -HUGE_VAL,
                          std::nan(""),
                          1e300};
  sums.insert(sums.end(), std::begin(edges), std::end(edges));
  const auto float_bits = [](double d) {
    return std::bit_cast<std::uint32_t>(static_cast<float>(d));
  };
  int product_apart = 0;
  for (double count : counts) {
    const Divisor d(count);
    for (std::size_t i = 0; i + 4 <= sums.size(); i += 4) {
      const Pair p = Quotient(Pair{sums[i], sums[i + 1]}, d);
      const Quad q = Quotient(Quad{sums[i], sums[i + 1], sums[i + 2], sums[i + 3]}, d);
      for (std::size_t j = 0; j < 4; ++j) {
        const std::uint32_t want = float_bits(sums[i + j] / count);
        if (j < 2) {
          EXPECT_EQ(float_bits(p[j]), want) << sums[i + j] << " / " << count;
        }
        EXPECT_EQ(float_bits(q[j]), want) << sums[i + j] << " / " << count;
        product_apart += float_bits(sums[i + j] * d.reciprocal) != want;
      }
    }
  }
  EXPECT_GT(product_apart, 100);  // the cases above are where a bare product goes wrong
}

// The data above must be able to tell the 64-bit running sum from the obvious alternatives,
// or the test proves little: a 32-bit running sum, and a window summed afresh per record.
TEST_F(DerivedSignalsTest, RandomDataDistinguishesTheRunningSumFromOtherSums) {
  std::mt19937 rng(7);
  Column x(400);
  for (float& v : x) v = RandomValue(rng);
  const int k = 5;
  const Column running = RefSmooth(x, k);
  int differs_float = 0, differs_fresh = 0;
  float fs = 0;
  for (int j = 0; j < k; ++j) fs += x[static_cast<std::size_t>(j)];
  for (int i = 0; i < 400; ++i) {
    const int lo = std::max(0, i - k), hi = std::min(399, i + k);
    if (i - k > 0) fs -= x[static_cast<std::size_t>(i - k - 1)];
    if (i + k < 400) fs += x[static_cast<std::size_t>(i + k)];
    double fresh = 0;
    for (int j = lo; j <= hi; ++j) fresh += x[static_cast<std::size_t>(j)];
    const float count = static_cast<float>(hi - lo + 1);
    differs_float += fs / count != running[static_cast<std::size_t>(i)];
    differs_fresh +=
        static_cast<float>(fresh / (hi - lo + 1)) != running[static_cast<std::size_t>(i)];
  }
  EXPECT_GT(differs_float, 0);
  EXPECT_GT(differs_fresh, 0);
}

TEST_F(DerivedSignalsTest, CombinedWalkEqualsCompareThenAdd) {
  std::mt19937 rng(99);
  for (int k : {0, 1, 5}) {
    SCOPED_TRACE("AveComboBox " + std::to_string(k));
    MakeRecording(300, 5);
    FillRandomRaw(rng);
    EnableOnly({1, 4});
    Controls.AveComboBox = k;
    CalcCompareData();
    CalcAddData();
    std::vector<DATA_TYPE> separate(DataBuf, DataBuf + DataCount);
    for (int i = 0; i < DataCount; ++i)
      for (int b = kAddBlock; b < kBlocks; ++b) DataBuf[i].block[b] = CH_DATA_TYPE{};
    CalcAllDerived();
    EXPECT_EQ(std::memcmp(separate.data(),
                          std::vector<DATA_TYPE>(DataBuf, DataBuf + separate.size()).data(),
                          sizeof(DATA_TYPE) * separate.size()),
              0);
  }
}

struct AverageCase {
  const char* name;
  int ch_count;
  std::vector<CONTROL_STATE> boxes;  // CH1.. (the rest hidden and unchecked)
  std::vector<int> counted;
};

TEST_F(DerivedSignalsTest, ChannelAverageCountsOnlyVisibleCheckedChannelsOfTheRecording) {
  const CONTROL_STATE on{true, true, true}, off{true, true, false},
      hidden_checked{false, true, true}, disabled_checked{true, false, true};
  const std::vector<AverageCase> cases = {
      {"all four", 4, {on, on, on, on}, {0, 1, 2, 3}},
      {"hidden checked box does not count", 4, {on, hidden_checked, on, off}, {0, 2}},
      {"visible unchecked box does not count", 4, {off, on, off, off}, {1}},
      {"a disabled box counts when visible and checked",
       4,
       {disabled_checked, on, off, off},
       {0, 1}},
      {"boxes beyond ChCount do not count", 2, {on, off, on, on}, {0}},
      {"none enabled", 3, {off, hidden_checked, off}, {}},
  };
  std::mt19937 rng(5);
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    MakeRecording(20, tc.ch_count);
    // Channels beyond ChCount hold values too: they must not leak into the average.
    ChCount = 8;
    FillRandomRaw(rng);
    ChCount = tc.ch_count;
    for (auto& box : Controls.ChCheckBoxes) box = {false, false, false};
    for (std::size_t c = 0; c < tc.boxes.size(); ++c) Controls.ChCheckBoxes[c] = tc.boxes[c];
    Controls.AveComboBox = 1;
    CalcAddData();
    for (int v = 0; v < kSeries; ++v) {
      const Column a = RefAverage(tc.counted, v);
      EXPECT_TRUE(SameBits(Get(kAddBlock, v), a)) << "series " << v;
      EXPECT_TRUE(SameBits(Get(kSmoothAddBlock, v), RefSmooth(a, 1))) << "series " << v;
    }
    for (int c = 0; c < 8; ++c)
      EXPECT_EQ(ChOn[c], Controls.ChCheckBoxes[c].visible && Controls.ChCheckBoxes[c].checked)
          << "ChOn " << c;
  }
}

TEST_F(DerivedSignalsTest, ExactlyOneChannelGivesItsRawValuesAsTheAverage) {
  std::mt19937 rng(11);
  MakeRecording(50, 3);
  FillRandomRaw(rng);
  EnableOnly({2});
  CalcAddData();
  for (int v = 0; v < kSeries; ++v) EXPECT_TRUE(SameBits(Get(kAddBlock, v), Get(kRawBlock(2), v)));
}

// What the computations must leave alone: raw blocks, channels beyond ChCount, the flag words
// of the derived blocks, records beyond DataCount.
TEST_F(DerivedSignalsTest, WritesOnlyTheValuesOfTheDerivedBlocksOfTheRecording) {
  struct Run {
    const char* name;
    std::function<void()> run;
    bool channels, average;  // which derived blocks it may write
  };
  const std::vector<Run> runs = {
      {"CalcCompareData", [] { CalcCompareData(); }, true, false},
      {"CalcAddData", [] { CalcAddData(); }, false, true},
      {"CalcAllDerived", [] { CalcAllDerived(); }, true, true},
  };
  std::mt19937 rng(3);
  for (const auto& [name, run, writes_channels, writes_average] : runs) {
    SCOPED_TRACE(name);
    const int n = 30, channels = 3;
    MakeRecording(n, channels);
    FillRandomRaw(rng);
    for (int i = 0; i <= n; ++i)
      for (int b = (i < n ? kAddBlock : 0); b < kBlocks; ++b) {
        DataBuf[i].block[b].flag = 0x1234;
        for (float& v : DataBuf[i].block[b].val) v = -77.0f;
      }
    std::vector<DATA_TYPE> before(DataBuf, DataBuf + n + 1);
    EnableOnly({0, 1, 2});
    Controls.AveComboBox = 2;
    run();
    for (int i = 0; i <= n; ++i)
      for (int b = 0; b < kBlocks; ++b) {
        const CH_DATA_TYPE& now = DataBuf[i].block[b];
        const CH_DATA_TYPE& was = before[static_cast<std::size_t>(i)].block[b];
        EXPECT_EQ(now.flag, was.flag) << "record " << i << " block " << b;
        const int src = b >= 18 ? b - 18 : b >= 9 ? b - 9 : b;
        const bool derived_of_recording =
            i < n && b >= kAddBlock &&
            ((writes_channels && src < channels) || (writes_average && src == kAddBlock));
        if (!derived_of_recording) {
          EXPECT_EQ(std::memcmp(now.val, was.val, sizeof now.val), 0)
              << "record " << i << " block " << b;
        }
      }
  }
}

TEST_F(DerivedSignalsTest, ProcessingResultFilesAndEmptyStoresAreNeverRecomputed) {
  ScriptedUi ui;
  std::mt19937 rng(8);
  MakeRecording(10, 2);
  FillRandomRaw(rng);
  for (int i = 0; i < 10; ++i)
    for (int b = kAddBlock; b < kBlocks; ++b)
      for (float& v : DataBuf[i].block[b].val) v = 5.5f;
  IsProcFile = true;
  const StoreSnapshot before(10);
  const std::vector<std::pair<const char*, std::function<void()>>> runs = {
      {"CalcCompareData", [] { CalcCompareData(); }},
      {"CalcAddData", [] { CalcAddData(); }},
      {"CalcAllDerived", [] { CalcAllDerived(); }},
      {"moving average changed",
       [&] {
         Controls.AveComboBox = 3;
         AveComboBoxChange(ui);
       }},
      {"CH check box clicked", [&] { SetChCheckBox(1, !Controls.ChCheckBoxes[1].checked, ui); }},
  };
  for (const auto& [name, run] : runs) {
    run();
    EXPECT_TRUE(before.Unchanged()) << name;
  }
  IsProcFile = false;
  DataCount = 0;
  CalcAllDerived();
  CalcCompareData();
  CalcAddData();
  EXPECT_TRUE(before.Unchanged()) << "DataCount 0";
}

// Derived blocks are computed when first reached, with the controls of the change that
// owed them: what is read later is what computing at once would have given.
TEST_F(DerivedSignalsTest, OwedBlocksKeepTheControlsOfTheirChange) {
  std::mt19937 rng(41);
  MakeRecording(200, 4);
  FillRandomRaw(rng);
  EnableOnly({0, 3});
  Controls.AveComboBox = 2;
  CalcAllDerived();
  // Controls moved on without a recomputation (a handler always asks for one).
  EnableOnly({1});
  Controls.AveComboBox = 5;
  for (int c = 0; c < 4; ++c) {
    const Column y = RefSmooth(Get(kRawBlock(c), kOxHb35), 2);
    EXPECT_TRUE(SameBits(Get(kSmoothBlock(c), kOxHb35), y)) << "channel " << c + 1;
    EXPECT_TRUE(SameBits(Get(kDiffBlock(c), kOxHb35), RefDiff(y))) << "channel " << c + 1;
  }
  const Column a = RefAverage({0, 3}, kDxHb35);
  EXPECT_TRUE(SameBits(Get(kAddBlock, kDxHb35), a));
  EXPECT_TRUE(SameBits(Get(kSmoothAddBlock, kDxHb35), RefSmooth(a, 2)));
}

TEST_F(DerivedSignalsTest, ReadingABlockComputesItAndWhatItIsComputedFromOnly) {
  std::mt19937 rng(42);
  MakeRecording(150, 3);
  FillRandomRaw(rng);
  EnableOnly({0, 1, 2});
  Controls.AveComboBox = 3;
  const auto bit = [](int b) { return std::uint32_t{1} << b; };
  struct Step {
    int read;
    std::uint32_t computed;
  };
  const std::vector<Step> steps = {
      {kSmoothBlock(1), bit(kSmoothBlock(1))},
      {kDiffBlock(1), bit(kDiffBlock(1))},  // from the smoothed block already computed
      {kDiffBlock(2), bit(kSmoothBlock(2)) | bit(kDiffBlock(2))},
      {kDiffAddBlock, bit(kAddBlock) | bit(kSmoothAddBlock) | bit(kDiffAddBlock)},
      {kRawBlock(0), 0},
  };
  CalcAllDerived();
  std::uint32_t owed = OwedBlocks();
  for (const Step& step : steps) {
    SCOPED_TRACE("block " + std::to_string(step.read));
    ReadBlock(step.read);
    EXPECT_EQ(owed & ~OwedBlocks(), step.computed);
    owed = OwedBlocks();
  }
  EXPECT_EQ(owed, bit(kSmoothBlock(0)) | bit(kDiffBlock(0)));
  // Computed in pieces or all at once: the same values.
  for (int c = 0; c < 3; ++c) {
    const Column y = RefSmooth(Get(kRawBlock(c), kStO235), 3);
    EXPECT_TRUE(SameBits(Get(kSmoothBlock(c), kStO235), y)) << "channel " << c + 1;
    EXPECT_TRUE(SameBits(Get(kDiffBlock(c), kStO235), RefDiff(y))) << "channel " << c + 1;
  }
  const Column y = RefSmooth(RefAverage({0, 1, 2}, kStO235), 3);
  EXPECT_TRUE(SameBits(Get(kDiffAddBlock, kStO235), RefDiff(y)));
  EXPECT_EQ(OwedBlocks(), 0u);
}

// A writer may change what an owed block is computed from: the owed values come first.
TEST_F(DerivedSignalsTest, WritingThroughTheStoreComputesOwedBlocksFirst) {
  std::mt19937 rng(43);
  MakeRecording(80, 2);
  FillRandomRaw(rng);
  EnableOnly({0, 1});
  Controls.AveComboBox = 1;
  const Column raw = Get(kRawBlock(0), kOxHb35);
  CalcAllDerived();
  ASSERT_NE(OwedBlocks(), 0u);
  DataBuf[40].block[kRawBlock(0)].val[kOxHb35] = 1e6f;
  EXPECT_EQ(OwedBlocks(), 0u);
  EXPECT_TRUE(SameBits(Get(kSmoothBlock(0), kOxHb35), RefSmooth(raw, 1)));
}

// Fields copied out as their blocks are computed hold the block's values; blocks that are
// not owed are neither computed nor copied.
// Keeps what a copy held when each stretch was told, from whichever thread told it.
class SnapshotSink final : public FieldSink {
 public:
  explicit SnapshotSink(const Column& copy) : copy_(copy) {}
  void Filled(std::int32_t from, std::int32_t to) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    told_.push_back({from, Column(copy_.begin() + from, copy_.begin() + to)});
  }
  // Every record told once, stretches starting at multiples of 8, each as `want` has it.
  ::testing::AssertionResult ToldAsFinally(const Column& want) {
    std::sort(told_.begin(), told_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::size_t next = 0;
    for (const auto& [from, values] : told_) {
      if (static_cast<std::size_t>(from) != next || from % 8 != 0)
        return ::testing::AssertionFailure() << "stretch from " << from << ", next " << next;
      const Column final(want.begin() + from, want.begin() + from + values.size());
      if (!SameBits(values, final))
        return ::testing::AssertionFailure() << "stretch from " << from << " told too early";
      next += values.size();
    }
    if (next != want.size()) return ::testing::AssertionFailure() << "told up to " << next;
    return ::testing::AssertionSuccess();
  }

 private:
  const Column& copy_;
  std::mutex mutex_;
  std::vector<std::pair<std::int32_t, Column>> told_;
};

TEST_F(DerivedSignalsTest, CopiesOfFieldsAreFilledAsTheirBlocksAreComputed) {
  std::mt19937 rng(44);
  const int n = 120001;  // both threads at work
  MakeRecording(n, 8);
  FillRandomRaw(rng);
  EnableOnly({0, 5});
  Controls.AveComboBox = 4;
  CalcAllDerived();
  ReadBlock(kSmoothBlock(3));
  const std::vector<std::pair<int, int>> fields = {
      {kSmoothBlock(7), kOxHb35}, {kSmoothBlock(7), kDxHbCS}, {kDiffBlock(2), kToHb35},
      {kSmoothAddBlock, kStO235}, {kAddBlock, kOxHb4},        {kSmoothBlock(3), kOxHb35}};
  std::vector<Column> out(fields.size(), Column(static_cast<std::size_t>(n), -1.0f));
  std::vector<std::unique_ptr<SnapshotSink>> sinks;
  std::vector<FieldCopy> copies;
  std::uint32_t wanted = 0;
  for (std::size_t f = 0; f < fields.size(); ++f) {
    sinks.push_back(std::make_unique<SnapshotSink>(out[f]));
    copies.push_back({fields[f].first, fields[f].second, out[f].data(), sinks.back().get()});
    wanted |= std::uint32_t{1} << fields[f].first;
  }
  const std::uint32_t computed = SettleBlocks(wanted, copies);
  EXPECT_EQ(computed & (std::uint32_t{1} << kSmoothBlock(3)), 0u);
  for (std::size_t f = 0; f < fields.size(); ++f) {
    const auto [block, series] = fields[f];
    SCOPED_TRACE("block " + std::to_string(block) + " series " + std::to_string(series));
    if (block == kSmoothBlock(3)) {
      EXPECT_EQ(out[f], Column(static_cast<std::size_t>(n), -1.0f));
    } else {
      EXPECT_NE(computed & (std::uint32_t{1} << block), 0u);
      EXPECT_TRUE(SameBits(out[f], Get(block, series)));
      EXPECT_TRUE(sinks[f]->ToldAsFinally(Get(block, series)));
    }
  }
}

// --- GetSettings -------------------------------------------------------------------------

struct SettingsCase {
  const char* name;
  bool zizi;
  CONTROL_STATE region1;
  std::array<bool, 4> r1;  // OXHb, DXHb, TOHb, StO2 of region 1
  CONTROL_STATE region2;
  std::array<bool, 2> r2;  // OXHb, DXHb of region 2
  CONTROL_STATE origin;
  std::vector<int> on;  // series expected on
};

TEST(GetSettingsTest, SeriesOnFollowsTheRegionsDataBoxesAndZiziComponents) {
  const CONTROL_STATE on{true, true, true}, off{true, true, false}, hidden{false, true, true},
      disabled{true, false, true};
  // clang-format off
  const std::vector<SettingsCase> cases = {
      {"brain OXHb and StO2",
       false, on,       {true, false, false, true},   off,    {true, true},   on,     {0, 3}},
      {"all of region 1",
       false, on,       {true, true, true, true},     off,    {false, false}, off,    {0, 1, 2, 3}},
      {"region 2",
       false, off,      {true, true, true, true},     on,     {true, true},   on,     {4, 5}},
      {"hidden region box is off",
       false, hidden,   {true, true, true, true},     hidden, {true, true},   on,     {}},
      {"a disabled region box still counts",
       false, disabled, {true, false, false, false},  off,    {},             on,     {0}},
      {"ZIZI, both OXHb and the original",
       true,  on,       {true, false, false, false},  on,     {true, false},  on,     {0, 6, 8}},
      {"ZIZI, both OXHb without the original",
       true,  on,       {true, false, false, false},  on,     {true, false},  off,    {6, 8}},
      {"ZIZI, the original hidden",
       true,  on,       {true, false, false, false},  on,     {true, false},  hidden, {6, 8}},
      {"ZIZI, TOHb never, StO2 always",
       true,  on,       {false, false, true, true},   on,     {false, false}, on,     {3}},
      {"ZIZI, region 1 DXHb and the original",
       true,  on,       {false, true, false, false},  off,    {true, true},   on,     {1, 7}},
      {"ZIZI, region 2 DXHb and the original",
       true,  off,      {true, true, true, true},     on,     {false, true},  on,     {1, 9}},
      {"ZIZI, region 2 OXHb alone",
       true,  off,      {true, false, false, false},  on,     {true, false},  on,     {0, 8}},
      {"ZIZI, second group never",
       true,  on,       {false, false, false, false}, on,     {true, true},   off,    {8, 9}},
  };
  // clang-format on
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    cmdtest::ResetProgram();
    ZiziApplied = tc.zizi;
    CONTROLS_TYPE& w = Controls;
    w.Region1CheckBox = tc.region1;
    CONTROL_STATE* r1[] = {&w.Region1Data1CheckBox, &w.Region1Data2CheckBox,
                           &w.Region1Data3CheckBox, &w.Region1Data4CheckBox};
    for (int j = 0; j < 4; ++j) *r1[j] = {true, true, tc.r1[static_cast<std::size_t>(j)]};
    w.Region2CheckBox = tc.region2;
    w.Region2Data1CheckBox = {true, true, tc.r2[0]};
    w.Region2Data2CheckBox = {true, true, tc.r2[1]};
    w.OriginCheckBox = tc.origin;
    GetSettings();
    for (int s = 0; s < kSeries; ++s) {
      const bool expected = std::find(tc.on.begin(), tc.on.end(), s) != tc.on.end();
      EXPECT_EQ(SeriesOn[s], expected) << "series " << s;
    }
  }
  cmdtest::ResetProgram();
}

TEST(GetSettingsTest, OnlyTheCheckedStateOfTheDataBoxesCounts) {
  cmdtest::ResetProgram();
  Controls.Region1CheckBox = {true, true, true};
  Controls.Region1Data1CheckBox = {false, false, true};  // hidden and disabled, but checked
  Controls.Region1Data4CheckBox = {true, true, false};
  GetSettings();
  EXPECT_TRUE(SeriesOn[0]);
  EXPECT_FALSE(SeriesOn[3]);
  cmdtest::ResetProgram();
}

TEST(GetSettingsTest, ChOnCoversAllEightBoxesWhateverChCount) {
  cmdtest::ResetProgram();
  ChCount = 1;
  for (int c = 0; c < 8; ++c) Controls.ChCheckBoxes[c] = {c % 2 == 0, c != 4, c < 6};
  GetSettings();
  const bool expected[8] = {true, false, true, false, true, false, false, false};
  for (int c = 0; c < 8; ++c) EXPECT_EQ(ChOn[c], expected[c]) << "CH" << c + 1;
  cmdtest::ResetProgram();
}

// --- Display-control handlers --------------------------------------------------------------

class HandlersTest : public CommandTest {};

TEST_F(HandlersTest, MovingAverageChangeRecomputesEvenForTheSameChoice) {
  ScriptedUi ui;
  MakeRecording(6, 2);
  Put(kRawBlock(0), 0, {0, 0, 10, 0, 0, 0});
  Put(kRawBlock(1), 0, {1, 1, 1, 1, 1, 1});
  EnableOnly({0, 1});
  Controls.AveComboBox = 2;
  AveComboBoxChange(ui);
  const Column smooth = Get(kSmoothBlock(0), 0);
  const Column average = Get(kSmoothAddBlock, 0);
  EXPECT_FLOAT_EQ(smooth[2], 2.0f);
  // Stale values left in the derived blocks are rewritten although the choice did not move.
  Put(kSmoothBlock(0), 0, Column(6, -1.0f));
  Put(kSmoothAddBlock, 0, Column(6, -1.0f));
  ui.repainted = 0;
  AveComboBoxChange(ui);
  EXPECT_TRUE(SameBits(Get(kSmoothBlock(0), 0), smooth));
  EXPECT_TRUE(SameBits(Get(kSmoothAddBlock, 0), average));
  EXPECT_EQ(ui.repainted, unsigned{kMainGraph});
}

TEST_F(HandlersTest, ChCheckBoxClickRecomputesTheAverageOnlyWhenItsStateChanges) {
  ScriptedUi ui;
  MakeRecording(3, 2);
  Put(kRawBlock(0), 1, {2, 4, 6});
  Put(kRawBlock(1), 1, {4, 8, 12});
  EnableOnly({0, 1});
  CalcAllDerived();
  EXPECT_TRUE(SameBits(Get(kAddBlock, 1), {3, 6, 9}));
  SetChCheckBox(1, false, ui);
  EXPECT_TRUE(SameBits(Get(kAddBlock, 1), {2, 4, 6}));
  EXPECT_EQ(ui.repainted, unsigned{kMainGraph});
  // The channel blocks are not the average's business.
  EXPECT_TRUE(SameBits(Get(kSmoothBlock(1), 1), {4, 8, 12}));
  ui.repaints = 0;
  Put(kAddBlock, 1, {0, 0, 0});
  SetChCheckBox(1, false, ui);  // no change, no click
  EXPECT_EQ(ui.repaints, 0);
  EXPECT_TRUE(SameBits(Get(kAddBlock, 1), {0, 0, 0}));
}

struct RepaintCase {
  const char* name;
  std::function<void(ScriptedUi&)> act;
  unsigned repainted;
};

TEST_F(HandlersTest, EachDisplayControlRepaintsItsGraphs) {
  const std::vector<RepaintCase> cases = {
      {"amplitude", [](ScriptedUi& ui) { AmpComboBoxChange(ui); }, kMainGraph | kChannelGraph},
      {"moving average", [](ScriptedUi& ui) { AveComboBoxChange(ui); }, kMainGraph},
      {"CH check box", [](ScriptedUi& ui) { SetChCheckBox(0, false, ui); }, kMainGraph},
      {"CH radio button", [](ScriptedUi& ui) { CheckChRadioButton(3, ui); },
       kMainGraph | kChannelGraph},
      {"display mode", [](ScriptedUi& ui) { CheckDispMode(1, ui); }, kMainGraph},
      {"data mode", [](ScriptedUi& ui) { CheckDataMode(1, ui); }, kMainGraph},
      {"region box", [](ScriptedUi& ui) { SetRegionCheckBox(Controls.Region2CheckBox, true, ui); },
       kMainGraph | kChannelGraph},
      {"Original data",
       [](ScriptedUi& ui) { SetRegionCheckBox(Controls.OriginCheckBox, false, ui); },
       kMainGraph | kChannelGraph},
  };
  for (const auto& tc : cases) {
    cmdtest::ResetProgram();
    MakeRecording(4, 2);
    ScriptedUi ui;
    tc.act(ui);
    EXPECT_EQ(ui.repainted, tc.repainted) << tc.name;
  }
}

TEST_F(HandlersTest, CheckingARadioButtonSelectsItsChannelAndUnchecksTheOthers) {
  ScriptedUi ui;
  CheckChRadioButton(5, ui);
  EXPECT_EQ(SelCh, 5);
  for (int c = 0; c < 8; ++c) EXPECT_EQ(Controls.ChRadioButtons[c].checked, c == 5) << c;
  CheckDispMode(1, ui);
  EXPECT_TRUE(Controls.DispMode2RadioButton.checked);
  EXPECT_FALSE(Controls.DispMode1RadioButton.checked);
  CheckDataMode(1, ui);
  EXPECT_TRUE(Controls.Mode2RadioButton.checked);
  EXPECT_FALSE(Controls.Mode1RadioButton.checked);
}

}  // namespace
}  // namespace lumetra
