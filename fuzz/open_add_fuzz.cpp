// Open Add of arbitrary bytes onto a loaded wearable recording: refused with a message or
// merged, and either way only the added channel's raw values may change.
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "ingest/open_add.h"
#include "ingest/open_command.h"

namespace {

// The first rows of the example session's channel 1, so that its companions merge.
const std::string& BaseRecording() {
  static const std::string path =
      lumetra::fuzz::WriteFile("base.csv", lumetra::fuzz::ExampleHead("wearable-ch1.csv", 25));
  return path;
}

bool SameBlock(const lumetra::CH_DATA_TYPE& a, const lumetra::CH_DATA_TYPE& b) {
  if (a.flag != b.flag) return false;
  for (int v = 0; v < lumetra::kSeries; ++v)
    if (a.val[v] != b.val[v]) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumetra;
  fuzz::Quiet ui;
  ResetProgramToStart();
  if (OpenCommand(BaseRecording(), ui) != OpenResult::kLoaded) fuzz::Broken("the base loads");
  static const std::vector<DATA_TYPE> base(DataBuf, DataBuf + DataCount);
  static std::int32_t base_marks[2][kEvents][kMarkSlots];
  static const bool marks_kept = [] {
    std::copy(&StartMark[0][0], &StartMark[0][0] + kEvents * kMarkSlots, &base_marks[0][0][0]);
    std::copy(&EndMark[0][0], &EndMark[0][0] + kEvents * kMarkSlots, &base_marks[1][0][0]);
    return true;
  }();
  (void)marks_kept;
  const std::int32_t channels = ChCount;

  const OpenAddOutcome outcome = OpenAddCommand(fuzz::WriteFile("add.csv", data, size), ui);

  LUMETRA_FUZZ_CHECK(outcome != OpenAddOutcome::kIgnored && outcome != OpenAddOutcome::kNotOpened);
  LUMETRA_FUZZ_CHECK(DataCount == static_cast<std::int32_t>(base.size()));
  LUMETRA_FUZZ_CHECK(DeviceType == -1 && !IsProcFile);
  LUMETRA_FUZZ_CHECK(ChCount >= 1 && ChCount <= kChannels);
  if (outcome == OpenAddOutcome::kMerged) {
    LUMETRA_FUZZ_CHECK(FileCh >= 2 && ChCount == std::max(channels, FileCh));
    LUMETRA_FUZZ_CHECK(Controls.ChCheckBoxes[FileCh - 1].enabled);
  } else {
    LUMETRA_FUZZ_CHECK(ChCount == channels);
  }
  LUMETRA_FUZZ_CHECK(
      std::equal(&StartMark[0][0], &StartMark[0][0] + kEvents * kMarkSlots, &base_marks[0][0][0]));
  LUMETRA_FUZZ_CHECK(
      std::equal(&EndMark[0][0], &EndMark[0][0] + kEvents * kMarkSlots, &base_marks[1][0][0]));
  // The merge writes the added file's channel and nothing else of a record.
  const int added = FileCh - 1;
  for (std::int32_t r = 0; r < DataCount; ++r) {
    const DATA_TYPE& now = DataBuf[r];
    const DATA_TYPE& was = base[static_cast<std::size_t>(r)];
    LUMETRA_FUZZ_CHECK(now.time == was.time && now.seq == was.seq);
    LUMETRA_FUZZ_CHECK(now.gx == was.gx && now.gy == was.gy && now.gz == was.gz);
    for (int c = 0; c < kChannels; ++c)
      if (c != added)
        LUMETRA_FUZZ_CHECK(SameBlock(now.block[kRawBlock(c)], was.block[kRawBlock(c)]));
  }
  fuzz::CheckStore(/*after_open_add=*/true);
  return 0;
}
