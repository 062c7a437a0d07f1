// Recomputation of every derived block after a moving-average change (the window computes
// only those it shows; Save and the exports all of them), against a baseline that copies the
// same blocks once with memcpy, in the same run.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_util.h"
#include "ingest/open_command.h"
#include "processing/handlers.h"
#include "processing/signals.h"
#include "store/controls.h"
#include "store/store.h"

namespace {

using namespace lumetra;

void LoadModel2() {
  bench::Silent ui;
  OpenCommand(bench::Recording(gen::Format::kModel2), ui);
}

// Reads the raw blocks and writes every derived block the recomputation writes.
void CopyBaseline() {
  const int channels = ChCount;
  const std::size_t bytes = sizeof(CH_DATA_TYPE) * static_cast<std::size_t>(DataCount);
  for (int c = 0; c < channels; ++c) {
    std::memcpy(DataBlock(kSmoothBlock(c)), DataBlock(c), bytes);
    std::memcpy(DataBlock(kDiffBlock(c)), DataBlock(c), bytes);
  }
  for (int b : {kAddBlock, kSmoothAddBlock, kDiffAddBlock})
    std::memcpy(DataBlock(b), DataBlock(0), bytes);
  benchmark::ClobberMemory();
}

void Recompute(benchmark::State& state) {
  bench::Silent ui;
  Controls.AveComboBox = static_cast<int>(state.range(0));
  for (auto _ : state) {
    AveComboBoxChange(ui);
    SettleBlocks(~std::uint32_t{0});
  }
  state.counters["channels"] = ChCount;
}

void Baseline(benchmark::State& state) {
  for (auto _ : state) CopyBaseline();
  state.counters["channels"] = ChCount;
}

void BM_Model2Recompute(benchmark::State& state) {
  if (ChCount != 5 || DataCount != kMaxRecords) LoadModel2();
  Recompute(state);
}
void BM_Model2MemcpyBaseline(benchmark::State& state) {
  if (ChCount != 5 || DataCount != kMaxRecords) LoadModel2();
  Baseline(state);
}
void BM_Wearable8Recompute(benchmark::State& state) {
  if (ChCount != 8 || DataCount != kMaxRecords) bench::LoadEightChannelWearable();
  Recompute(state);
}
void BM_Wearable8MemcpyBaseline(benchmark::State& state) {
  if (ChCount != 8 || DataCount != kMaxRecords) bench::LoadEightChannelWearable();
  Baseline(state);
}

// Argument: the moving-average list index (0 none, 5 eleven points).
BENCHMARK(BM_Model2MemcpyBaseline)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_Model2Recompute)
    ->Arg(0)
    ->Arg(2)
    ->Arg(5)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_Wearable8MemcpyBaseline)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_Wearable8Recompute)
    ->Arg(0)
    ->Arg(2)
    ->Arg(5)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
