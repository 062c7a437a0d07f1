// Generated 24-hour recordings shared by the benchmarks.
#pragma once

#include <string>

#include "generate.h"
#include "store/user_interface.h"

namespace lumetra::bench {

class Silent : public UserInterface {
 public:
  void ShowMessage(std::string_view, std::string_view) override {}
};

// A 864000-row recording at 100 ms, generated once under LUMETRA_BENCH_DIR (or the temporary
// directory) and reused by later runs.
std::string Recording(gen::Format format, int channel = 1);

// Loads an 8-channel wearable recording: channel 1 opened, channels 2..8 added.
void LoadEightChannelWearable();

}  // namespace lumetra::bench
