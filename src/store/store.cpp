#include "store/store.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "store/controls.h"
#include "store/view_state.h"

namespace lumetra {

namespace {

// An anonymous mapping: the address range is reserved at start-up, but a page costs memory
// only once it is written, so a small recording stays small.
DATA_TYPE* ReserveDataBuf() {
  const std::size_t bytes = sizeof(DATA_TYPE) * static_cast<std::size_t>(kMaxRecords);
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                 -1, 0);
  if (p == MAP_FAILED) {
    std::fputs("lumetra: cannot reserve the recording buffer\n", stderr);
    std::abort();
  }
#ifdef MADV_HUGEPAGE
  // Large pages cut the page-fault cost of filling a 24-hour recording.
  madvise(p, bytes, MADV_HUGEPAGE);
#endif
  return static_cast<DATA_TYPE*>(p);
}

// Records at or above this index have never been written: the mapping still holds zeros.
std::int32_t g_untouched_from = 0;

}  // namespace

DATA_TYPE* const DataBuf = ReserveDataBuf();
std::int32_t DataCount = 0;
DATA_TYPE CurData{};
std::int32_t StartMark[kEvents][kMarkSlots]{};
std::int32_t EndMark[kEvents][kMarkSlots]{};

std::int32_t DeviceType = 0;
std::string DeviceID;
std::int32_t ChCount = 0;
std::int32_t FileCh = 0;
std::int32_t SampleTime = 0;
double StartTime = 0;
double EndTime = 0;
bool IsProcFile = false;
bool ZiziApplied = false;
float ZiziKs[kChannels]{};
CONDITION_TYPE Condition{};

LINE_BUFF_TYPE LineBuff{};

void ResetStoreForOpen() {
  IsProcFile = false;
  ZiziApplied = false;
  DeviceType = 0;
  DataCount = 0;
  for (auto* table : {&StartMark, &EndMark})
    for (auto& row : *table)
      for (auto& slot : row) slot = -1;
  CurData.gx = CurData.gy = CurData.gz = 0;
  for (auto& b : CurData.block) b = CH_DATA_TYPE{};
  LineBuff.ln = 0;
}

void AppendCurData(std::size_t used_bytes) {
  if (DataCount >= kMaxRecords) return;
  // Writing a 24-hour recording is bound by memory bandwidth; skip the zeros already there.
  const bool untouched = DataCount >= g_untouched_from;
  std::memcpy(&DataBuf[DataCount], &CurData, untouched ? used_bytes : sizeof(DATA_TYPE));
  ++DataCount;
  if (untouched) g_untouched_from = DataCount;
}

void AppendReplacementRow(std::size_t used_bytes) {
  // Wraps instead of overflowing: the low bits are what the gap check compares.
  CurData.seq = static_cast<std::int32_t>(static_cast<std::uint32_t>(CurData.seq) + 1u);
  CurData.block[0].flag |= kFlagReset;
  AppendCurData(used_bytes);
}

void AddMark(std::int32_t (&table)[kEvents][kMarkSlots], long n) {
  if (n < 0 || n >= kEvents) return;
  for (auto& slot : table[n]) {
    if (slot < 0) {
      slot = DataCount;
      return;
    }
  }
}

void DropMarksFrom(std::int32_t first) {
  for (auto* table : {&StartMark, &EndMark})
    for (auto& row : *table)
      for (auto& slot : row)
        if (slot >= first) slot = -1;
}

void ResetStoreToProgramStart() {
  // Hands the pages back: the buffer reads as zeros again, as at start-up.
  madvise(DataBuf, sizeof(DATA_TYPE) * static_cast<std::size_t>(kMaxRecords), MADV_DONTNEED);
  g_untouched_from = 0;
  DataCount = 0;
  CurData = DATA_TYPE{};
  std::memset(StartMark, 0, sizeof StartMark);
  std::memset(EndMark, 0, sizeof EndMark);
  DeviceType = 0;
  DeviceID.clear();
  ChCount = FileCh = SampleTime = 0;
  StartTime = EndTime = 0;
  IsProcFile = ZiziApplied = false;
  for (auto& k : ZiziKs) k = 0;
  Condition = CONDITION_TYPE{};
  LineBuff = LINE_BUFF_TYPE{};
}

void ResetProgramToStart() {
  ResetStoreToProgramStart();
  Controls = CONTROLS_TYPE{};
  SelCh = 0;
  ZiziReady = false;
  DispWidth = kDesignDispWidth;
  SamplesPerPixel = 1;
  MaxSamplesPerPixel = 1;
  TimeGrid = 0;
  CursorIndex = -1;
  VertOffset = 0;
  StatusBarText.clear();
  ScrollBar1 = SCROLLBAR_STATE{};
}

}  // namespace lumetra
