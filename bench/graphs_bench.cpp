// One paint of each graph with the whole 24-hour, 8-channel recording in view, against one
// paint of the same graph with 856 records (one per column) in view, in the same run. The
// paint boxes at the window's design size, off screen; four series per channel.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "bench_util.h"
#include "graphs/accel_graph.h"
#include "graphs/main_graph.h"
#include "graphs/strip_graph.h"
#include "graphs/trace.h"
#include "store/controls.h"
#include "store/store.h"
#include "store/view_state.h"

namespace {

using namespace lumetra;

enum GraphKind { kMain, kStrip, kAccel };

QFont Font() {
  QFont f(QStringLiteral("Sans Serif"));
  const int id = QFontDatabase::addApplicationFont("/usr/share/wine/fonts/tahoma.ttf");
  if (id >= 0) f = QFont(QFontDatabase::applicationFontFamilies(id).value(0));
  f.setPixelSize(11);
  return f;
}

void Load() {
  static bool loaded = false;
  if (loaded) return;
  bench::LoadEightChannelWearable();
  // OXHb, DXHb, TOHb and StO2 of every channel.
  Controls.Region1Data2CheckBox.checked = true;
  Controls.Region1Data3CheckBox.checked = true;
  for (auto& b : Controls.ChCheckBoxes) b.checked = b.visible = true;
  loaded = true;
}

void Paint(GraphKind kind, QImage& image, const QFont& font) {
  QPainter p(&image);
  p.setFont(font);
  const auto colors = graphs::DesignSeriesColors();
  switch (kind) {
    case kMain:
      graphs::PaintMainGraph(p, {image.size(), colors, graphs::kOlive, {}, false});
      break;
    case kStrip:
      graphs::PaintStripGraph(p, {image.size(), colors, graphs::kOlive, {}, false});
      break;
    case kAccel: {
      graphs::AccelGraphView v;
      v.size = image.size();
      graphs::PaintAccelGraph(p, v);
      break;
    }
  }
}

// range(0): the graph; range(1): 1 for the whole recording in view, 0 for 856 records.
void PaintGraph(benchmark::State& state) {
  Load();
  const auto kind = static_cast<GraphKind>(state.range(0));
  const bool whole = state.range(1) == 1;
  const QSize size = kind == kMain    ? QSize(896, 236)
                     : kind == kStrip ? QSize(896, 96)
                                      : QSize(896, 102);
  DispWidth = kDesignDispWidth;
  SamplesPerPixel = whole ? MaxSamplesPerPixel : 1;
  ScrollState.position = whole ? 0 : 400000;
  TimeGrid = CalcTimeGrid();
  QImage image(size, QImage::Format_RGB32);
  const QFont font = Font();
  Paint(kind, image, font);  // the min/max pyramid is built once per change of the data
  for (auto _ : state) {
    image.fill(Qt::white);
    Paint(kind, image, font);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["records_in_view"] = static_cast<double>(
      std::min<std::int64_t>(static_cast<std::int64_t>(DispWidth) * SamplesPerPixel, DataCount));
}

// Building the pyramids of the main graph's 32 traces after a change of the data.
void BuildPyramids(benchmark::State& state) {
  Load();
  std::vector<std::size_t> fields;
  for (int c = 0; c < 8; ++c)
    for (int s = 0; s < 4; ++s) fields.push_back(graphs::SeriesField(kSmoothBlock(c), s));
  for (auto _ : state) {
    graphs::TraceCache::Instance().Invalidate();
    graphs::TraceCache::Instance().Prepare(fields);
  }
}

BENCHMARK(PaintGraph)
    ->ArgNames({"graph", "whole"})
    ->Args({kMain, 0})
    ->Args({kMain, 1})
    ->Args({kStrip, 0})
    ->Args({kStrip, 1})
    ->Args({kAccel, 0})
    ->Args({kAccel, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BuildPyramids)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
