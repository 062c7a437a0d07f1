/*
 * Finds or generates the CSV recordings the benchmarks read, one per format and, for wearables,
 * one per channel. It also loads eight wearable channels into the store. A recording is generated
 * only when its file is missing.
 */
#include "bench_util.h"

#include <cstdlib>
#include <filesystem>

#include "ingest/open_add.h"
#include "ingest/open_command.h"
#include "store/store.h"

namespace lumetra::bench {

namespace fs = std::filesystem;

std::string Recording(gen::Format format, int channel) {
  // Indexed by the format's integer value, so the order follows gen::Format's enumerators.
  static const char* const kNames[] = {"wearable", "model1", "model2", "model3", "model4"};
  const char* dir_env = std::getenv("LUMETRA_BENCH_DIR");
  const fs::path dir = dir_env ? fs::path(dir_env) : fs::temp_directory_path() / "lumetra-bench";
  fs::create_directories(dir);
  std::string name = std::string(kNames[static_cast<int>(format)]) + "-24h";
  if (format == gen::Format::kWearable) name += "-ch" + std::to_string(channel);
  const fs::path path = dir / (name + ".csv");
  if (!fs::exists(path)) {
    gen::GenOptions opt;
    opt.format = format;
    opt.rows = kMaxRecords;
    opt.period_ms = 100;
    opt.channel = channel;
    opt.hour = opt.minute = opt.second = 0;
    // Generated under a .part name and renamed only on success, so an aborted run leaves no .csv
    // for the exists check to reuse.
    const fs::path part = dir / (name + ".part");
    if (!gen::WriteRecording(opt, part.string())) std::abort();
    fs::rename(part, path);
  }
  return path.string();
}

void LoadEightChannelWearable() {
  Silent ui;
  OpenCommand(Recording(gen::Format::kWearable, 1), ui);
  for (int c = 2; c <= 8; ++c) OpenAddCommand(Recording(gen::Format::kWearable, c), ui);
  if (ChCount != 8 || DataCount != kMaxRecords) std::abort();
}

}  // namespace lumetra::bench
