#include "store/store.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "store/controls.h"
#include "store/mapped.h"
#include "store/view_state.h"

namespace lumetra {

namespace {

using detail::kArrayAlign;
constexpr std::size_t kStoreBytes = detail::kHeadBytes + kBlocks * detail::kBlockBytes;

static_assert(sizeof(RECORD_HEAD) == offsetof(DATA_TYPE, block),
              "a head is a record's bytes before its blocks");

// An anonymous mapping: the address range is reserved at start-up, but a page costs memory
// only once it is written, so a small recording, or a block nobody writes, stays small.
char* ReserveStore() {
  void* p = MapAnonymous(kStoreBytes + kArrayAlign, true);
  if (!p) {
    std::fputs("lumetra: cannot reserve the recording buffer\n", stderr);
    std::abort();
  }
  // Moved forward to the next boundary by pointer arithmetic, which keeps the mapping's
  // provenance that a cast from an integer would lose.
  const std::size_t misalign = reinterpret_cast<std::uintptr_t>(p) % kArrayAlign;
  char* const at = static_cast<char*>(p) + (misalign ? kArrayAlign - misalign : 0);
  // Large pages cut the page-fault cost of filling a 24-hour recording.
  AdviseHugePages(at, kStoreBytes);
  return at;
}

// Bit patterns, so that -0.0 counts as written; the padding after the flag is none of ours.
bool IsZero(const CH_DATA_TYPE& b) {
  // Without a branch per value: Open asks this of every block of every row.
  std::uint32_t bits = b.flag;
  for (float v : b.val) bits |= std::bit_cast<std::uint32_t>(v);
  return bits == 0;
}

void MarkChanged(int array) { detail::g_changed[array].store(true, std::memory_order_relaxed); }

// Writes block b of record r unless it is zero and the record is still untouched there.
inline void PutBlock(int b, std::int32_t r, const CH_DATA_TYPE& v) {
  if (r < detail::g_block_written[b].load(std::memory_order_relaxed)) {
    DataBlock(b)[r] = v;
    MarkChanged(b);
  } else if (!IsZero(v)) {
    DataBlock(b)[r] = v;
    NoteBlockWritten(b, r + 1);
  }
}

void PutHead(std::int32_t r, const DATA_TYPE& d) {
  std::memcpy(&DataHead()[r], &d, sizeof(RECORD_HEAD));
  MarkChanged(kBlocks);
}

// The blocks through which `used_bytes` of a record reach.
int BlocksIn(std::size_t used_bytes) {
  constexpr std::size_t kFirst = offsetof(DATA_TYPE, block);
  if (used_bytes >= sizeof(DATA_TYPE)) return kBlocks;
  if (used_bytes <= kFirst) return 0;
  return static_cast<int>((used_bytes - kFirst + sizeof(CH_DATA_TYPE) - 1) / sizeof(CH_DATA_TYPE));
}

}  // namespace

namespace detail {
char* const g_store = ReserveStore();
// See BlockWrittenTo.
std::atomic<std::int32_t> g_block_written[kBlocks] = {};
std::atomic<std::uint32_t> g_written_blocks{0};
std::atomic<bool> g_changed[kBlocks + 1] = {};
std::atomic<std::uint32_t> g_owed{0};
}  // namespace detail

RecordRef::operator DATA_TYPE() const {
  DATA_TYPE d{};
  std::memcpy(&d, &DataHead()[index], sizeof(RECORD_HEAD));
  for (int b = 0; b < kBlocks; ++b)
    std::memcpy(&d.block[b], &DataBlock(b)[index], sizeof(CH_DATA_TYPE));
  return d;
}

const RecordRef& RecordRef::operator=(const DATA_TYPE& d) const {
  // Owed blocks first: what is written below decides by how far each block was written.
  SettleBlocks(~std::uint32_t{0});
  PutHead(index, d);
  for (int b = 0; b < kBlocks; ++b) PutBlock(b, index, d.block[b]);
  return *this;
}

std::int32_t BlockWrittenTo(int b) {
  return detail::g_block_written[b].load(std::memory_order_relaxed);
}

void NoteBlockWritten(int b, std::int32_t n) {
  if (n > BlockWrittenTo(b)) detail::SetWrittenTo(b, n);
  MarkChanged(b);
}

std::uint64_t ChangeCount(int array) {
  static std::uint64_t counts[kBlocks + 1] = {};
  if (detail::g_changed[array].exchange(false, std::memory_order_relaxed)) ++counts[array];
  return counts[array];
}

namespace {
BlockComputer g_computer = nullptr;
}  // namespace

void OweBlocks(std::uint32_t blocks, BlockComputer compute) {
  g_computer = compute;
  for (int b = 0; b < kBlocks; ++b)
    if (blocks & (1u << b)) MarkChanged(b);
  detail::g_owed.fetch_or(blocks, std::memory_order_release);
}

void BlocksSettled(std::uint32_t blocks) {
  for (int b = 0; b < kBlocks; ++b)
    if (blocks & (1u << b)) MarkChanged(b);
  detail::g_owed.fetch_and(~blocks, std::memory_order_release);
}

std::uint32_t detail::SettleOwed(std::uint32_t blocks, std::span<const FieldCopy> copies) {
  return g_computer ? g_computer(blocks & OwedBlocks(), copies) : 0;
}

void ReleaseStore() {
  DiscardPages(detail::g_store, kStoreBytes);
  detail::g_owed.store(0, std::memory_order_release);
  for (auto& w : detail::g_block_written) w.store(0, std::memory_order_relaxed);
  detail::g_written_blocks.store(0, std::memory_order_relaxed);
  for (int a = 0; a <= kBlocks; ++a) MarkChanged(a);
}

const RecordCursor DataBuf{};
std::int32_t DataCount = 0;
constinit thread_local DATA_TYPE CurData{};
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

constinit thread_local LINE_BUFF_TYPE LineBuff{};
constinit thread_local AheadNotes* ParsingAhead = nullptr;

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
  SettleBlocks(~std::uint32_t{0});  // as in RecordRef's assignment
  // Writing a 24-hour recording is bound by memory bandwidth: zeros already in place, and
  // blocks the format leaves empty, are not written.
  const std::int32_t r = DataCount;
  PutHead(r, CurData);
  const int used = BlocksIn(used_bytes);
  for (int b = 0; b < used; ++b) PutBlock(b, r, CurData.block[b]);
  // Beyond the blocks the format fills, only blocks written at all can need their zeros.
  for (std::uint32_t rest = detail::g_written_blocks.load(std::memory_order_relaxed) &
                            ~((std::uint32_t{1} << used) - 1);
       rest != 0; rest &= rest - 1) {
    const int b = std::countr_zero(rest);
    if (r < BlockWrittenTo(b)) {
      DataBlock(b)[r] = CurData.block[b];
      MarkChanged(b);
    }
  }
  ++DataCount;
}

void AppendReplacementRow(std::size_t used_bytes) {
  // Wraps instead of overflowing: the low bits are what the gap check compares.
  CurData.seq = static_cast<std::int32_t>(static_cast<std::uint32_t>(CurData.seq) + 1u);
  CurData.block[0].flag |= kFlagReset;
  AppendCurData(used_bytes);
}

void AddMark(std::int32_t (&table)[kEvents][kMarkSlots], long n) {
  if (ParsingAhead) {
    ParsingAhead->mark = true;
    return;
  }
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
  ReleaseStore();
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
  ScrollState = SCROLLBAR_STATE{};
}

}  // namespace lumetra
