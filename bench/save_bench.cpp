// Save of a whole 24-hour model-2 recording (5 channels) as a processing-result file.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench_util.h"
#include "export/save.h"
#include "ingest/open_command.h"
#include "store/store.h"

namespace {

using namespace lumetra;

void BM_SaveModel2(benchmark::State& state) {
  bench::Silent ui;
  const std::string input = bench::Recording(gen::Format::kModel2);
  // Opened once, outside the timed loop, so only the save is measured.
  OpenCommand(input, ui);
  const std::string out =
      (std::filesystem::path(input).parent_path() / "saved-model2.csv").string();
  for (auto _ : state)
    if (!SaveResultFile(out, ui)) state.SkipWithError("save failed");
  // Bytes processed count the output file once per iteration, using its size after the last save.
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(out)));
  // Removed only after its size has been read above.
  std::filesystem::remove(out);
}

BENCHMARK(BM_SaveModel2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
