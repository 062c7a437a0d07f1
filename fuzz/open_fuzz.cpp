// Open of arbitrary bytes: whatever the file holds, the read ends with a message or a
// recording, and the store stays within its bounds.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ingest/open_command.h"
#include "store/store.h"

namespace {

class Quiet : public lumetra::UserInterface {
 public:
  void ShowMessage(std::string_view, std::string_view) override {}
};

std::string WriteInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/lumetra-fuzz-open-" + std::to_string(getpid()) + ".csv";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  return path;
}

void CheckInvariants() {
  using namespace lumetra;
  if (DataCount < 0 || DataCount > kMaxRecords) std::abort();
  for (const auto* table : {&StartMark, &EndMark})
    for (const auto& row : *table)
      for (std::int32_t slot : row)
        if (slot < -1 || slot > kMaxRecords) std::abort();
  if (DataCount > 0 && (ChCount < 0 || ChCount > kChannels)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Quiet ui;
  lumetra::OpenCommand(WriteInput(data, size), ui);
  CheckInvariants();
  return 0;
}
