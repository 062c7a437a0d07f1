// The separation tool's three result files read back onto a loaded recording. The input is
// a selector byte for the recording, then odcf.txt, odcs.txt and ks.txt separated by '|'; a
// file whose separator is missing is absent. Whatever the tool wrote, the store only loses
// rows, the components and Ks are numbers, nothing but the components and the flag words of
// the channels sent to the tool changes, and a run that is not applied changes nothing.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "ingest/open_command.h"
#include "zizi/exchange.h"
#include "zizi/zizi_command.h"

namespace {

using namespace lumetra;

struct Base {
  const char* example;
  std::size_t lines;  // header lines and 20 rows
};
constexpr Base kBases[] = {
    {"wearable-ch1.csv", 25}, {"model1.csv", 24}, {"model2.csv", 25}, {"model3.csv", 25}};
constexpr std::size_t kBaseCount = sizeof kBases / sizeof kBases[0];

struct Loaded {
  std::string path;
  std::vector<DATA_TYPE> records;
  std::int32_t marks[2][kEvents][kMarkSlots];
};

const Loaded& Load(std::size_t which, fuzz::Quiet& ui) {
  static Loaded loaded[kBaseCount];
  Loaded& l = loaded[which];
  if (l.path.empty()) {
    const Base& b = kBases[which];
    l.path = fuzz::WriteFile("base" + std::to_string(which) + ".csv",
                             fuzz::ExampleHead(b.example, b.lines));
  }
  ResetProgramToStart();
  if (OpenCommand(l.path, ui) != OpenResult::kLoaded) fuzz::Broken("the base loads");
  if (l.records.empty()) {
    l.records.assign(DataBuf, DataBuf + DataCount);
    std::copy(&StartMark[0][0], &StartMark[0][0] + kEvents * kMarkSlots, &l.marks[0][0][0]);
    std::copy(&EndMark[0][0], &EndMark[0][0] + kEvents * kMarkSlots, &l.marks[1][0][0]);
  }
  return l;
}

void WriteResults(std::string_view rest) {
  const char* names[] = {kOdcfFile, kOdcsFile, kKsFile};
  for (int k = 0; k < 3; ++k) {
    fuzz::RemoveFile(names[k]);
    if (rest.data() == nullptr) continue;
    const std::size_t bar = rest.find('|');
    fuzz::WriteFile(names[k], rest.substr(0, bar));
    rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
  }
}

bool Listed(const ZiziChannelList& l, int c) {
  for (int i = 0; i < l.n; ++i)
    if (l.at[i] == c) return true;
  return false;
}

void CheckAgainstBase(const Loaded& base, const ZiziChannelList& l, bool applied) {
  LUMETRA_FUZZ_CHECK(DataCount >= 0 && static_cast<std::size_t>(DataCount) <= base.records.size());
  LUMETRA_FUZZ_CHECK(ZiziApplied == applied);
  for (float k : ZiziKs) LUMETRA_FUZZ_CHECK(std::isfinite(k));
  LUMETRA_FUZZ_CHECK(
      std::equal(&StartMark[0][0], &StartMark[0][0] + kEvents * kMarkSlots, &base.marks[0][0][0]));
  LUMETRA_FUZZ_CHECK(
      std::equal(&EndMark[0][0], &EndMark[0][0] + kEvents * kMarkSlots, &base.marks[1][0][0]));
  for (std::int32_t r = 0; r < DataCount; ++r) {
    const DATA_TYPE& now = DataBuf[r];
    const DATA_TYPE& was = base.records[static_cast<std::size_t>(r)];
    LUMETRA_FUZZ_CHECK(now.time == was.time && now.seq == was.seq);
    LUMETRA_FUZZ_CHECK(now.gx == was.gx && now.gy == was.gy && now.gz == was.gz);
    for (int c = 0; c < kChannels; ++c) {
      const CH_DATA_TYPE& b = now.block[kRawBlock(c)];
      const CH_DATA_TYPE& a = was.block[kRawBlock(c)];
      for (int v = kOxHb35; v <= kDxHb4; ++v) LUMETRA_FUZZ_CHECK(b.val[v] == a.val[v]);
      for (int v = kOxHbCF; v <= kDxHbCS; ++v) {
        LUMETRA_FUZZ_CHECK(std::isfinite(b.val[v]));
        if (!Listed(l, c)) LUMETRA_FUZZ_CHECK(b.val[v] == a.val[v]);
      }
      if (!Listed(l, c)) {
        LUMETRA_FUZZ_CHECK(b.flag == a.flag);
      } else {
        // Every remaining row was filled from odcf.txt, unless the run took nothing: both
        // error bits from the first, the reset mark kept.
        const std::uint16_t errors = (a.flag & kFlagError1) ? kFlagError1 | kFlagError2 : 0;
        const bool filled = b.flag == (errors | (a.flag & kFlagReset));
        LUMETRA_FUZZ_CHECK(filled || (!applied && b.flag == a.flag));
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::Quiet ui;
  const Loaded& base = Load(data[0] % kBaseCount, ui);
  WriteResults(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  ZiziChannelList l{};
  l.n = ZiziChannels(l.at);
  LUMETRA_FUZZ_CHECK(l.n >= 1);
  float ks_before[kChannels];
  std::copy(std::begin(ZiziKs), std::end(ZiziKs), ks_before);
  BusyCursor busy(ui);
  const ZiziOutcome outcome = TakeZiziResults(fuzz::Folder(), l, busy, ui);
  LUMETRA_FUZZ_CHECK(outcome == ZiziOutcome::kApplied || outcome == ZiziOutcome::kConversionError ||
                     outcome == ZiziOutcome::kToolFailed);
  const bool applied = outcome == ZiziOutcome::kApplied;
  // A run that takes nothing leaves every record and Ks as it was.
  if (!applied) {
    LUMETRA_FUZZ_CHECK(static_cast<std::size_t>(DataCount) == base.records.size());
    const std::vector<DATA_TYPE> now(DataBuf, DataBuf + DataCount);
    LUMETRA_FUZZ_CHECK(
        std::memcmp(now.data(), base.records.data(), sizeof(DATA_TYPE) * now.size()) == 0);
    LUMETRA_FUZZ_CHECK(std::equal(std::begin(ZiziKs), std::end(ZiziKs), ks_before));
  }
  CheckAgainstBase(base, l, applied);
  fuzz::CheckHeader();
  fuzz::CheckRecords();
  return 0;
}
