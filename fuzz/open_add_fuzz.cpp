// Open Add of arbitrary bytes onto a loaded wearable recording: refused with a message or
// merged, never outside the records or the channel blocks.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ingest/open_add.h"
#include "ingest/open_command.h"
#include "store/controls.h"
#include "store/store.h"

namespace {

class Quiet : public lumetra::UserInterface {
 public:
  void ShowMessage(std::string_view, std::string_view) override {}
};

std::string Write(const std::string& name, const void* data, std::size_t size) {
  const std::string path = "/tmp/lumetra-fuzz-" + std::to_string(getpid()) + "-" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  return path;
}

// The first rows of the example session's channel 1, so that its companions merge.
const std::string& BaseRecording() {
  static const std::string path = [] {
    std::FILE* f = std::fopen(LUMETRA_EXAMPLES_DIR "/wearable-ch1.csv", "rb");
    if (!f) std::abort();
    std::string t(20000, '\0');
    t.resize(std::fread(t.data(), 1, t.size(), f));
    std::fclose(f);
    t.resize(t.rfind("\r\n") + 2);
    return Write("base.csv", t.data(), t.size());
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumetra;
  Quiet ui;
  Controls = CONTROLS_TYPE{};
  if (OpenCommand(BaseRecording(), ui) != OpenResult::kLoaded) std::abort();
  const std::int32_t rows = DataCount;
  OpenAddCommand(Write("add.csv", data, size), ui);
  if (DataCount != rows) std::abort();  // a merge never changes the row count
  if (ChCount < 1 || ChCount > kChannels || DeviceType != -1) std::abort();
  return 0;
}
