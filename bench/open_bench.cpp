// Open of generated 24-hour recordings (864000 rows at 100 ms), with the set-up after the
// read (derived signals included). Iterations after the first reuse the pages the first one
// committed; bench/compare-peers measures a fresh process instead.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench_util.h"
#include "ingest/open_command.h"
#include "store/store.h"

namespace {

using lumetra::gen::Format;

void OpenBenchmark(benchmark::State& state, Format format) {
  const std::string path = lumetra::bench::Recording(format);
  lumetra::bench::Silent ui;
  for (auto _ : state) {
    lumetra::OpenCommand(path, ui);
    benchmark::DoNotOptimize(lumetra::DataCount);
  }
  if (lumetra::DataCount != lumetra::kMaxRecords)
    state.SkipWithError("recording did not load fully");
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

void BM_OpenWearable(benchmark::State& state) { OpenBenchmark(state, Format::kWearable); }
void BM_OpenModel1(benchmark::State& state) { OpenBenchmark(state, Format::kModel1); }

BENCHMARK(BM_OpenWearable)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_OpenModel1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
