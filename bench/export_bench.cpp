// SNIRF export against Save of the same 24-hour 8-channel wearable recording, in one run: the
// binary file should take at most the time of the text one. The ratio is printed at the end,
// since absolute times drift on a shared machine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "bench_util.h"
#include "export/save.h"
#include "interop/snirf.h"
#include "processing/handlers.h"
#include "store/controls.h"
#include "store/store.h"

namespace {

using namespace lumetra;

std::string OutputPath(const char* name) {
  const std::filesystem::path dir =
      std::filesystem::path(bench::Recording(gen::Format::kWearable, 1)).parent_path();
  return (dir / name).string();
}

// Both exports see the recording as a user would save it: smoothed over 5 points.
void Load() {
  static bool loaded = false;
  if (loaded) return;
  bench::LoadEightChannelWearable();
  bench::Silent ui;
  Controls.AveComboBox = 2;
  AveComboBoxChange(ui);
  loaded = true;
}

void Written(benchmark::State& state, const std::string& out) {
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(out)));
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(out)) / 1e6;
  std::filesystem::remove(out);
}

void BM_SaveEightChannelWearable(benchmark::State& state) {
  Load();
  bench::Silent ui;
  const std::string out = OutputPath("export-bench.csv");
  for (auto _ : state)
    if (!SaveResultFile(out, ui)) state.SkipWithError("save failed");
  Written(state, out);
}

void BM_SnirfEightChannelWearable(benchmark::State& state) {
  Load();
  bench::Silent ui;
  const std::string out = OutputPath("export-bench.snirf");
  for (auto _ : state)
    if (WriteSnirfFile(out, {}, ui) != SnirfOutcome::kWritten) state.SkipWithError("export failed");
  Written(state, out);
}

// Each iteration writes some 360 MB and waits for the disk: a few repetitions, their median.
BENCHMARK(BM_SaveEightChannelWearable)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_SnirfEightChannelWearable)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);

// The console report, then SNIRF's time over Save's.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // With --benchmark_repetitions the median stands for the benchmark.
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (median || (r.run_type == Run::RT_Iteration && !medians_.count(r.run_name.function_name)))
        times_[r.run_name.function_name] = r.GetAdjustedRealTime();
      if (median) medians_.insert(r.run_name.function_name);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto save = times_.find("BM_SaveEightChannelWearable");
    const auto snirf = times_.find("BM_SnirfEightChannelWearable");
    if (save != times_.end() && snirf != times_.end() && save->second > 0)
      std::printf("SNIRF export / Save: %.2f\n", snirf->second / save->second);
  }

 private:
  std::map<std::string, double> times_;
  std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
