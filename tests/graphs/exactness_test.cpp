// The reduced drawing (first, lowest, highest and last point of each pixel column) against
// the polyline through every visible record: the same pixels, for every graph, at one and
// at many records per column, with reset and event marks, clamped values and NaNs.
#include "graphs_fixtures.h"

namespace lumetra::graphtest {
namespace {

enum class Shape { kNoise, kSmooth, kWalk };

// Values around the scales' ranges, past both ends now and then, with the odd NaN.
void FillShaped(Shape shape, int count) {
  std::vector<float> walk(count * 4);
  std::mt19937 rng(42);
  std::normal_distribution<float> step(0.0f, 0.01f);
  std::uniform_real_distribution<float> u(-0.25f, 0.45f);
  float w = 0.1f;
  for (float& v : walk) v = (w += step(rng));
  std::vector<float> noise(count * 4);
  for (float& v : noise) v = u(rng);
  auto base = [&](int r, int k) -> float {
    if (r % 997 == 13) return std::nanf("");
    switch (shape) {
      case Shape::kNoise:
        return noise[static_cast<std::size_t>(r) * 4 + k % 4];
      case Shape::kSmooth:
        return 0.1f + 0.35f * std::sin(r / (150.0f + 40 * k));
      case Shape::kWalk:
        return walk[static_cast<std::size_t>(r) * 4 + k % 4];
    }
    return 0;
  };
  FillRecording(
      count, 2, [&](int r, int b, int s) { return base(r, b + s) * (s == kStO235 ? 2.0f : 1.0f); },
      [&](int r, int axis) { return base(r, axis) * 9 - 0.9f; });
  // Reset marks scattered and in runs, some sharing a column at coarse zooms.
  for (int r : {3, 4, 5, 900, 901, 2500, 7777, 7779, 12001, 15000, 15001, 15002, 19998})
    if (r < count) DataBuf[r].block[0].flag |= kFlagReset;
  StartMark[0][0] = 10;
  StartMark[0][1] = 4000;
  EndMark[0][0] = 4100;
  StartMark[3][0] = 9001;
  EndMark[3][0] = 16000;
  // Crowds: marks of one event a record apart, of other events in between, labels overlapping
  // one another, so that zoomed out many share a column and a label is drawn over another.
  const int crowd[] = {6000, 6001, 6003, 6010, 6030, 6031, 6100, 6101, 6102, 6400};
  for (int n = 0; n < 10; ++n) {
    StartMark[5][n] = crowd[n];
    EndMark[5][n] = crowd[n] + 2;
    StartMark[n % 3 + 6][n / 3] = crowd[n] + 1 + n % 2;
  }
  StartMark[9][0] = 6002;
  EndMark[9][0] = 6002;
  // Both regions on: six series drawn, StO2 among them.
  Controls.Region1Data2CheckBox.checked = true;
  Controls.Region2CheckBox = {true, true, true};
  Controls.Region2Data1CheckBox = {true, true, true};
}

struct Case {
  Shape shape;
  int spp;
  int start;
};

class Exactness : public testing::TestWithParam<Case> {};

TEST_P(Exactness, ReducedDrawingEqualsEveryRecordDrawn) {
  const Case c = GetParam();
  constexpr int kCount = 20000;
  FillShaped(c.shape, kCount);
  SetView(c.spp, c.start);
  CursorIndex = c.start + 300;
  for (Graph g : {Graph::kMain, Graph::kStrip, Graph::kAccel}) {
    const QImage reduced = Render(g);
    const QImage every = Render(g, true);
    EXPECT_EQ(DifferingPixels(reduced, every), 0) << "graph " << static_cast<int>(g);
    // Not two empty pictures: the traces are there (every grid and text colour is grey).
    int coloured = 0;
    for (int y = 0; y < reduced.height(); ++y)
      for (int x = 0; x < reduced.width(); ++x) {
        const QColor c(reduced.pixel(x, y));
        coloured +=
            std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) >
            60;
      }
    EXPECT_GT(coloured, 100) << "graph " << static_cast<int>(g);
  }
}

INSTANTIATE_TEST_SUITE_P(Zooms, Exactness,
                         testing::Values(Case{Shape::kNoise, 1, 0}, Case{Shape::kSmooth, 1, 2345},
                                         Case{Shape::kWalk, 1, 14000}, Case{Shape::kNoise, 2, 777},
                                         Case{Shape::kNoise, 7, 123}, Case{Shape::kSmooth, 7, 0},
                                         Case{Shape::kWalk, 9, 5}, Case{Shape::kNoise, 24, 0},
                                         Case{Shape::kSmooth, 24, 0}, Case{Shape::kWalk, 24, 0},
                                         Case{Shape::kWalk, 13, 19144}));

// Comparison of every channel, average, differential: the same picture both ways.
TEST(Exactness, EveryDisplayModeAtAMiddleZoom) {
  FillShaped(Shape::kWalk, 20000);
  SetView(11, 1001);
  for (int mode = 0; mode < 4; ++mode) {
    Controls.DispMode1RadioButton.checked = mode % 2 == 0;
    Controls.DispMode2RadioButton.checked = mode % 2 == 1;
    Controls.Mode1RadioButton.checked = mode < 2;
    Controls.Mode2RadioButton.checked = mode >= 2;
    EXPECT_EQ(DifferingPixels(Render(Graph::kMain), Render(Graph::kMain, true)), 0) << mode;
  }
}

// Far out (117 records per column, about a day's zoom on a narrow window): every way the
// painter can reach the pixels gives the picture of every record drawn.
TEST(Exactness, FarOutOnEverySurface) {
  FillShaped(Shape::kWalk, 120000);
  SetView(117, 0);
  for (Graph g : {Graph::kMain, Graph::kStrip, Graph::kAccel}) {
    const QImage every = Render(g, true);
    for (Surface s : {Surface::kPlain, Surface::kClipped, Surface::kShifted})
      EXPECT_EQ(DifferingPixels(Render(g, false, nullptr, nullptr, s), every), 0)
          << "graph " << static_cast<int>(g) << " surface " << static_cast<int>(s);
  }
}

// The pyramid's answer for any range, short or spanning every level, against a walk over
// it: pyramids read back out of the store, and pyramids filled while their blocks are
// computed (together, one after the other, the channel average on two threads, and the
// channel average smoothed while both threads compute it).
TEST(Exactness, PyramidQueriesMatchEveryRecord) {
  const std::size_t smooth = graphs::SeriesField(kSmoothBlock(1), kOxHb35);
  const std::size_t diff = graphs::SeriesField(kDiffBlock(1), kStO235);
  const std::size_t average = graphs::SeriesField(kAddBlock, kDxHb35);
  const std::size_t smooth_average = graphs::SeriesField(kSmoothAddBlock, kToHb35);
  struct Case {
    const char* name;
    bool computed;  // owed by a change of the moving average, else written directly
    std::vector<std::vector<std::size_t>> prepares;
  };
  const std::vector<Case> cases = {
      {"read back", false, {{smooth, diff, average}}},
      {"computed together", true, {{smooth, diff, smooth_average}}},
      {"differential later", true, {{smooth}, {diff}}},
      {"average alone", true, {{average}, {smooth_average}}},
      {"average smoothed as it is computed", true, {{smooth_average, average}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FillShaped(Shape::kNoise, 300000);
    if (c.computed) {
      // A NaN would stay in the running sums from there on.
      for (int r = 0; r < DataCount; ++r)
        for (int b = 0; b < 2; ++b)
          for (float& v : DataBuf[r].block[kRawBlock(b)].val)
            if (std::isnan(v)) v = 0.125f;
      Controls.ChCheckBoxes[0] = Controls.ChCheckBoxes[1] = {true, true, true};
      Controls.AveComboBox = 3;
      CalcAllDerived();
    }
    graphs::TraceCache& cache = graphs::TraceCache::Instance();
    std::vector<std::size_t> fields;
    for (const auto& p : c.prepares) {
      cache.Prepare(p);
      fields.insert(fields.end(), p.begin(), p.end());
    }
    std::mt19937 rng(7);
    for (std::size_t field : fields) {
      std::vector<float> values(static_cast<std::size_t>(DataCount));
      for (int r = 0; r < DataCount; ++r)
        values[static_cast<std::size_t>(r)] = graphs::ValueAt(r, field);
      for (int n = 0; n < 200; ++n) {
        const int len = 1 + static_cast<int>(rng() % (n % 2 ? 300000 : 2000));
        const int a = static_cast<int>(rng() % (300000 - len + 1));
        float lo = INFINITY, hi = -INFINITY;
        bool nan = false;
        for (int r = a; r < a + len; ++r) {
          const float v = values[static_cast<std::size_t>(r)];
          if (std::isnan(v)) {
            nan = true;
          } else {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
          }
        }
        const graphs::MinMax m = cache.Query(field, a, a + len);
        ASSERT_EQ(m.min, lo) << field << " " << a << " " << len;
        ASSERT_EQ(m.max, hi) << field << " " << a << " " << len;
        ASSERT_EQ(m.nan, nan) << field << " " << a << " " << len;
      }
    }
  }
}

// The cache follows the store by itself: a change of any value a pyramid was built from,
// or of the moving average, is seen at the next paint without anybody clearing the cache.
TEST(Exactness, PyramidsFollowEveryChangeOfTheirValues) {
  FillShaped(Shape::kNoise, 20000);
  graphs::TraceCache& cache = graphs::TraceCache::Instance();
  const std::size_t smooth = graphs::SeriesField(kSmoothBlock(0), kOxHb35);
  const std::size_t raw = graphs::SeriesField(kRawBlock(1), kDxHb35);
  const std::size_t gx = graphs::AccelField(0);
  const auto max_of = [&cache](std::size_t field) {
    cache.Prepare({field});
    return cache.Query(field, 0, DataCount).max;
  };
  struct Change {
    const char* name;
    std::function<void()> make;
    std::size_t field;
    std::function<float()> max;  // afterwards
  };
  const std::vector<Change> changes = {
      {"raw value", [] { DataBuf[123].block[kRawBlock(1)].val[kDxHb35] = 50.0f; }, raw,
       [] { return 50.0f; }},
      {"acceleration", [] { DataBuf[7].gx = 70.0f; }, gx, [] { return 70.0f; }},
      {"moving average",
       [] {
         // Before the first NaN, which stays in the running sum from there on.
         DataBuf[5].block[kRawBlock(0)].val[kOxHb35] = 3000.0f;
         Controls.AveComboBox = 1;  // three records
         CalcAllDerived();
       },
       smooth,
       [] {
         float m = 0;
         for (int r : {4, 5, 6}) m = std::max(m, DataBuf[r].block[kSmoothBlock(0)].val[kOxHb35]);
         return m;
       }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    const float before = max_of(c.field);
    c.make();
    const float now = max_of(c.field);
    EXPECT_EQ(now, c.max());
    EXPECT_GT(now, before);
  }
}

}  // namespace
}  // namespace lumetra::graphtest
