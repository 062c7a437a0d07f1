// Open of arbitrary bytes: whatever the file holds, the read ends with a message or a
// recording, and the store and the controls stay within their bounds.
#include <cstdint>

#include "fuzz_support.h"
#include "ingest/open_command.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumetra;
  fuzz::Quiet ui;
  ResetProgramToStart();
  const OpenResult result = OpenCommand(fuzz::WriteFile("open.csv", data, size), ui);
  if (result == OpenResult::kNotOpened) fuzz::Broken("the input file opens");
  if (result == OpenResult::kLoaded) LUMETRA_FUZZ_CHECK(DataCount > 0);
  if (result == OpenResult::kFormatError || result == OpenResult::kEmpty)
    LUMETRA_FUZZ_CHECK(DataCount == 0);
  fuzz::CheckStore();
  return 0;
}
