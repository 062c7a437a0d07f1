// A repaint of each graph in the window itself, as the user's scrolling and zooming cause
// it: the widget's painter draws into the window's backing store, off screen. The whole
// 24-hour, 8-channel recording in view against 856 records in view.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/look.h"
#include "app/tform1.h"
#include "app/widgets.h"
#include "bench_util.h"
#include "graphs/trace.h"
#include "processing/signals.h"
#include "store/controls.h"
#include "store/store.h"
#include "store/view_state.h"

namespace {

using namespace lumetra;

TForm1* Window() {
  static TForm1* form = [] {
    static bench::Silent silent;
    auto* f = new TForm1;
    f->screenshotMode = true;  // leaves the settings file alone
    f->SetDialogs(&silent);
    bench::LoadEightChannelWearable();
    graphs::TraceCache::Instance().Invalidate();
    f->MirrorControls();
    f->show();
    // OXHb, DXHb, TOHb and StO2 of every channel, ticked as a user does.
    for (QCheckBox* box : {f->Region1Data1CheckBox, f->Region1Data2CheckBox,
                           f->Region1Data3CheckBox, f->Region1Data4CheckBox})
      if (!box->isChecked()) box->click();
    for (QCheckBox* box : f->ChCheckBoxes)
      if (!box->isChecked()) box->click();
    for (int i = 0; i < 100 && !(f->windowHandle() && f->windowHandle()->isExposed()); ++i)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!f->windowHandle() || !f->windowHandle()->isExposed()) std::abort();
    return f;
  }();
  return form;
}

// range(0): PaintBox 1, 2 or 3; range(1): 1 for the whole recording in view.
void Repaint(benchmark::State& state) {
  TForm1* form = Window();
  PaintBox* box = state.range(0) == 1   ? form->PaintBox1
                  : state.range(0) == 2 ? form->PaintBox2
                                        : form->PaintBox3;
  const bool whole = state.range(1) == 1;
  SamplesPerPixel = whole ? MaxSamplesPerPixel : 1;
  ScrollState.position = whole ? 0 : 400000;
  TimeGrid = CalcTimeGrid();
  box->repaint();  // the pyramids are built once per change of the data
  for (auto _ : state) box->repaint();
  int series = 0, channels = 0;
  for (int s = 0; s < kSeries; ++s) series += SeriesOn[s] ? 1 : 0;
  for (int c = 0; c < kChannels; ++c) channels += ChOn[c] ? 1 : 0;
  state.counters["series"] = series;
  state.counters["channels"] = channels;
}

BENCHMARK(Repaint)
    ->ArgNames({"box", "whole"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Args({3, 0})
    ->Args({3, 1})
    ->Unit(benchmark::kMillisecond);

// A change of a control, from the click to the repainted window, with the whole 24-hour
// recording in view, the channels compared and their values shown smoothed over 3 points.
// range(0): 0 moving average (3 and 5 points in turn), 1 display mode, 2 data mode, 3 the
// tick of CH8 (off and on in turn), 4 the tick of CH8 with the channel average shown, 5 the
// same with no moving average.
void ControlChange(benchmark::State& state) {
  TForm1* form = Window();
  form->DispMode1RadioButton->click();
  form->Mode1RadioButton->click();
  form->AveComboBox->setCurrentIndex(state.range(0) == 5 ? 0 : 1);
  if (state.range(0) >= 4) form->DispMode2RadioButton->click();
  SamplesPerPixel = MaxSamplesPerPixel;
  ScrollState.position = 0;
  TimeGrid = CalcTimeGrid();
  bool flip = false;
  const auto change = [&] {
    flip = !flip;
    switch (state.range(0)) {
      case 0:
        form->AveComboBox->setCurrentIndex(flip ? 2 : 1);
        break;
      case 1:
        (flip ? form->DispMode2RadioButton : form->DispMode1RadioButton)->click();
        break;
      case 2:
        (flip ? form->Mode2RadioButton : form->Mode1RadioButton)->click();
        break;
      default:
        form->ChCheckBoxes[7]->click();
        break;
    }
    form->repaint();
  };
  // Both states drawn once before the timing, as a user's first look at each has done.
  change();
  change();
  for (auto _ : state) change();
  if (flip) change();  // the next benchmark starts from the same controls
  state.counters["records"] = DataCount;
}

// The yardstick of ControlChange: one memcpy of as many bytes as the change writes, range(0)
// blocks (44 bytes each) of every record of the recording: 19 for a moving average (the
// smoothed and differential blocks of 8 channels and of their average), 3 for a tick (the
// average's). The pages are present before the timing, as the store's are.
void MemcpyBaseline(benchmark::State& state) {
  Window();
  const std::size_t bytes = static_cast<std::size_t>(state.range(0)) * sizeof(CH_DATA_TYPE) *
                            static_cast<std::size_t>(DataCount);
  std::vector<char> from(bytes, 1), to(bytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

// File > Open of a generated 24-hour recording, to the window drawn with it: range(0) 0 the
// single-channel wearable, 1 model 1 (4 channels). Compare with fread's time in
// bench/compare-peers. Registered last: it replaces the recording the others use.
void OpenToWindow(benchmark::State& state) {
  TForm1* form = Window();
  const std::string path =
      bench::Recording(state.range(0) == 0 ? gen::Format::kWearable : gen::Format::kModel1);
  for (auto _ : state) {
    if (!form->OpenPath(path)) state.SkipWithError("not opened");
    form->repaint();
  }
  state.counters["records"] = DataCount;
}

BENCHMARK(MemcpyBaseline)
    ->ArgName("blocks")
    ->Arg(19)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(ControlChange)
    ->ArgName("control")
    ->DenseRange(0, 5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(OpenToWindow)
    ->ArgName("model1")
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ApplyLook(app);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
