// Open of generated 24-hour recordings (864000 rows at 100 ms).
//
// Every iteration after the first reuses pages the first one committed; the batch command
// (bench/compare-peers) measures a fresh process instead.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "generate.h"
#include "ingest/open.h"
#include "store/store.h"

namespace {

namespace fs = std::filesystem;

class Silent : public lumetra::UserInterface {
 public:
  void ShowMessage(std::string_view, std::string_view) override {}
};

// Generated once per run, under LUMETRA_BENCH_DIR or the temporary directory.
std::string Recording(lumetra::gen::Format format, const char* name) {
  const char* dir_env = std::getenv("LUMETRA_BENCH_DIR");
  const fs::path dir = dir_env ? fs::path(dir_env) : fs::temp_directory_path() / "lumetra-bench";
  fs::create_directories(dir);
  const fs::path path = dir / name;
  if (!fs::exists(path)) {
    lumetra::gen::GenOptions opt;
    opt.format = format;
    opt.rows = lumetra::kMaxRecords;
    opt.period_ms = 100;
    opt.year = 2021;
    opt.hour = opt.minute = opt.second = 0;
    if (!lumetra::gen::WriteRecording(opt, path.string())) std::abort();
  }
  return path.string();
}

void OpenBenchmark(benchmark::State& state, lumetra::gen::Format format, const char* name) {
  const std::string path = Recording(format, name);
  Silent ui;
  for (auto _ : state) {
    lumetra::OpenRecording(path, ui);
    benchmark::DoNotOptimize(lumetra::DataCount);
  }
  if (lumetra::DataCount != lumetra::kMaxRecords) state.SkipWithError("recording did not load fully");
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(path)));
  state.counters["rows"] = lumetra::DataCount;
}

void BM_OpenWearable(benchmark::State& state) {
  OpenBenchmark(state, lumetra::gen::Format::kWearable, "wearable-24h.csv");
}
void BM_OpenModel1(benchmark::State& state) {
  OpenBenchmark(state, lumetra::gen::Format::kModel1, "model1-24h.csv");
}

BENCHMARK(BM_OpenWearable)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenModel1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
