// The one loaded recording and the records shared by the ingest path.
// Plain global data with program lifetime: every command reads and writes it by name.
#pragma once

#include <array>
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

namespace lumetra {

constexpr int kMaxRecords = 864000;  // 24 h at a 100 ms period
constexpr int kChannels = 8;
constexpr int kSeries = 10;
constexpr int kBlocks = 27;
constexpr int kEvents = 10;
constexpr int kMarkSlots = 20;

// Block numbers of DATA_TYPE::block.
constexpr int kRawBlock(int c) { return c; }              // channel c (0-based), raw
constexpr int kAddBlock = 8;                              // raw average over channels
constexpr int kSmoothBlock(int b) { return b + 9; }       // moving average of block b (0..8)
constexpr int kDiffBlock(int b) { return b + 18; }        // differential of block b (0..8)
constexpr int kSmoothAddBlock = kSmoothBlock(kAddBlock);  // 17
constexpr int kDiffAddBlock = kDiffBlock(kAddBlock);      // 26

// Flag word bits.
constexpr std::uint16_t kFlagError1 = 0x0001;  // first group (series 0..3)
constexpr std::uint16_t kFlagError2 = 0x0002;  // second group (series 4, 5)
constexpr std::uint16_t kFlagReset = 0x8000;   // reset mark, block 0 only

// Series indices of CH_DATA_TYPE::val.
enum Series : int {
  kOxHb35 = 0,
  kDxHb35 = 1,
  kToHb35 = 2,
  kStO235 = 3,
  kOxHb4 = 4,
  kDxHb4 = 5,
  kOxHbCF = 6,
  kDxHbCF = 7,
  kOxHbCS = 8,
  kDxHbCS = 9,
};

struct CH_DATA_TYPE {
  std::uint16_t flag;
  float val[kSeries];
};

struct DATA_TYPE {
  double time;  // days since StartTime, always below 1
  std::int32_t seq;
  float gx, gy, gz;
  CH_DATA_TYPE block[kBlocks];
};

struct LINE_BUFF_TYPE {
  // Holds every line Save writes (eight channel groups with ZIZI components); a longer
  // physical line is cut here and its rest read as the next line.
  static constexpr int kCapacity = 8191;
  static constexpr int kMaxFields = 100;
  char buff[kCapacity + 1];
  std::int32_t n;
  std::int32_t cn;  // number of commas recorded = fields - 1
  std::int32_t ln;  // lines read since the device type became known
  std::int32_t pos[kMaxFields];
  std::int32_t len[kMaxFields];
  std::string_view str;  // the line as text; views buff

  // Field i (0 <= i <= cn).
  std::string_view Field(int i) const { return str.substr(pos[i], len[i]); }
  bool HasField(int i) const { return i >= 0 && i <= cn; }
};

struct CONDITION_TYPE {
  std::string source;
  std::int32_t dispmode;  // 0 COMP, 1 ADD
  std::int32_t mode;      // 0 NORM, 1 DIFF
  std::int32_t ave;       // AveComboBox index 0..5
  bool ch[kChannels];
};

// --- The store ----------------------------------------------------------

// Layout: a record is not stored whole. Its head (time, seq, gx..gz) lives in one array of
// RECORD_HEAD and each of its 27 blocks in an array of its own (DataBlock(b)), every array
// kMaxRecords long, reserved once and committed by the OS page by page as it is written.
// A block no recording writes costs nothing, so a single-channel recording holds a few
// blocks per record instead of 27. `DataBuf[i]` keeps the look of an array of DATA_TYPE:
// it yields a RecordRef whose fields are references into the arrays.
// Only Append and RecordRef's assignment write at or beyond DataCount: they rely on records
// never written since the last ReleaseStore being zero, and skip writing zeros there.
struct RECORD_HEAD {
  double time;
  std::int32_t seq;
  float gx, gy, gz;
};

namespace detail {
// Each array starts on a 2 MB boundary, so that large pages never straddle two arrays.
constexpr std::size_t kArrayAlign = std::size_t{1} << 21;
constexpr std::size_t Aligned(std::size_t bytes) {
  return (bytes + kArrayAlign - 1) / kArrayAlign * kArrayAlign;
}
constexpr std::size_t kHeadBytes =
    Aligned(sizeof(RECORD_HEAD) * static_cast<std::size_t>(kMaxRecords));
constexpr std::size_t kBlockBytes =
    Aligned(sizeof(CH_DATA_TYPE) * static_cast<std::size_t>(kMaxRecords));
extern char* const g_store;  // the heads, then block 0, block 1 ...
}  // namespace detail

inline RECORD_HEAD* DataHead() { return reinterpret_cast<RECORD_HEAD*>(detail::g_store); }

// Told of each stretch of records [from, to) a FieldCopy has filled, while the values are
// still in the processor's cache; `from` is a multiple of 8.
class FieldSink {
 public:
  virtual void Filled(std::int32_t from, std::int32_t to) = 0;

 protected:
  ~FieldSink() = default;
};

// One float of a block copied out as it is computed: record r's value of series `series`
// of block `block` also to `to[r]`, for a cache that would otherwise read it back.
struct FieldCopy {
  int block;
  int series;
  float* to;
  FieldSink* sink = nullptr;
};

namespace detail {
// Block b's array as it stands, owed values not computed (see OweBlocks): for the code that
// computes them, and for code that only takes addresses.
inline CH_DATA_TYPE* BlockArray(int b) {
  return reinterpret_cast<CH_DATA_TYPE*>(g_store + kHeadBytes +
                                         static_cast<std::size_t>(b) * kBlockBytes);
}
extern std::atomic<std::int32_t> g_block_written[kBlocks];
extern std::atomic<std::uint32_t> g_written_blocks;  // bit b: block b written at all
// Block b written up to record n (exclusive), n above what it was.
inline void SetWrittenTo(int b, std::int32_t n) {
  g_block_written[b].store(n, std::memory_order_relaxed);
  const std::uint32_t bit = std::uint32_t{1} << b;
  if (!(g_written_blocks.load(std::memory_order_relaxed) & bit))
    g_written_blocks.fetch_or(bit, std::memory_order_relaxed);
}
extern std::atomic<bool> g_changed[kBlocks + 1];  // see ChangeCount
extern std::atomic<std::uint32_t> g_owed;         // see OweBlocks
std::uint32_t SettleOwed(std::uint32_t blocks, std::span<const FieldCopy> copies);
}  // namespace detail

// Derived blocks are computed when first reached, not when a control changes: a window
// that shows the smoothed values of eight channels needs 8 of the 19 blocks a change of
// the moving average makes. A command asks for the blocks it needs; the values are those
// the computation gives at the time it was owed.

// Computes the owed blocks among `wanted`, and whatever they are computed from, reports
// them with BlocksSettled and returns them.
using BlockComputer = std::uint32_t (*)(std::uint32_t wanted, std::span<const FieldCopy> copies);
// Blocks `blocks` (bit b for block b) are owed, to be computed by `compute`. One computer
// serves all owed blocks.
void OweBlocks(std::uint32_t blocks, BlockComputer compute);
void BlocksSettled(std::uint32_t blocks);
inline std::uint32_t OwedBlocks() { return detail::g_owed.load(std::memory_order_acquire); }
// Computes the owed blocks among `blocks` now and returns those it computed; `copies` of
// fields in them are filled on the way.
inline std::uint32_t SettleBlocks(std::uint32_t blocks, std::span<const FieldCopy> copies = {}) {
  if (OwedBlocks() & blocks) [[unlikely]]
    return detail::SettleOwed(blocks, copies);
  return 0;
}

// Block b's array, for reading and writing. Every owed block is computed first, whichever
// b is: a writer may change what an owed block is computed from.
inline CH_DATA_TYPE* DataBlock(int b) {
  SettleBlocks(~std::uint32_t{0});
  return detail::BlockArray(b);
}

// Block b's array, for reading only: block b alone is settled.
inline const CH_DATA_TYPE* ReadBlock(int b) {
  SettleBlocks(std::uint32_t{1} << b);
  return detail::BlockArray(b);
}

// Block b of one record, as `DataBuf[i].block[b]`. The reference may be written through,
// so the block counts as written there (see BlockWrittenTo).
class BlockRow {
 public:
  explicit BlockRow(std::int32_t record) : r_(record) {}
  CH_DATA_TYPE& operator[](int b) const {
    std::atomic<std::int32_t>& w = detail::g_block_written[b];
    if (r_ >= w.load(std::memory_order_relaxed)) detail::SetWrittenTo(b, r_ + 1);
    detail::g_changed[b].store(true, std::memory_order_relaxed);
    return DataBlock(b)[r_];
  }

 private:
  std::int32_t r_;
};

// One record of the store, by reference. Converts to a DATA_TYPE copy and takes a whole
// DATA_TYPE by assignment.
struct RecordRef {
  double& time;
  std::int32_t& seq;
  float& gx;
  float& gy;
  float& gz;
  BlockRow block;
  std::int32_t index;

  explicit RecordRef(std::int32_t i)
      : time(DataHead()[i].time),
        seq(DataHead()[i].seq),
        gx(DataHead()[i].gx),
        gy(DataHead()[i].gy),
        gz(DataHead()[i].gz),
        block(i),
        index(i) {
    detail::g_changed[kBlocks].store(true, std::memory_order_relaxed);
  }
  RecordRef(const RecordRef&) = default;
  operator DATA_TYPE() const;  // NOLINT: stands in for a DATA_TYPE&
  const RecordRef& operator=(const DATA_TYPE& d) const;
  const RecordRef& operator=(const RecordRef& o) const { return *this = static_cast<DATA_TYPE>(o); }
};

// A random-access iterator over the records; `DataBuf` is the one at record 0.
class RecordCursor {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = DATA_TYPE;
  using difference_type = std::ptrdiff_t;
  using reference = RecordRef;
  using pointer = void;

  constexpr RecordCursor() = default;
  constexpr explicit RecordCursor(std::ptrdiff_t i) : i_(i) {}
  RecordRef operator*() const { return RecordRef(static_cast<std::int32_t>(i_)); }
  RecordRef operator[](std::ptrdiff_t k) const {
    return RecordRef(static_cast<std::int32_t>(i_ + k));
  }
  RecordCursor& operator++() {
    ++i_;
    return *this;
  }
  RecordCursor operator++(int) {
    RecordCursor t = *this;
    ++i_;
    return t;
  }
  RecordCursor& operator--() {
    --i_;
    return *this;
  }
  RecordCursor operator--(int) {
    RecordCursor t = *this;
    --i_;
    return t;
  }
  RecordCursor& operator+=(std::ptrdiff_t k) {
    i_ += k;
    return *this;
  }
  RecordCursor& operator-=(std::ptrdiff_t k) {
    i_ -= k;
    return *this;
  }
  friend RecordCursor operator+(RecordCursor c, std::ptrdiff_t k) { return RecordCursor(c.i_ + k); }
  friend RecordCursor operator+(std::ptrdiff_t k, RecordCursor c) { return RecordCursor(c.i_ + k); }
  friend RecordCursor operator-(RecordCursor c, std::ptrdiff_t k) { return RecordCursor(c.i_ - k); }
  friend std::ptrdiff_t operator-(RecordCursor a, RecordCursor b) { return a.i_ - b.i_; }
  friend bool operator==(RecordCursor a, RecordCursor b) { return a.i_ == b.i_; }
  friend auto operator<=>(RecordCursor a, RecordCursor b) { return a.i_ <=> b.i_; }

 private:
  std::ptrdiff_t i_ = 0;
};

extern const RecordCursor DataBuf;
extern std::int32_t DataCount;
// The row being parsed, and the line it is parsed from (LineBuff), belong to the thread
// parsing it: the line reader parses rows ahead of their turn when the parser falls behind.
extern constinit thread_local DATA_TYPE CurData;
extern std::int32_t StartMark[kEvents][kMarkSlots];
extern std::int32_t EndMark[kEvents][kMarkSlots];

// Records [0, n) of block b may be other than zero; from n on it is all zeros. Every way of
// writing a block counts: Append, RecordRef's assignment, `DataBuf[i].block[b]` and
// NoteBlockWritten.
std::int32_t BlockWrittenTo(int b);

// Marks records [0, n) of block b as possibly non-zero: for a writer that fills a block
// through DataBlock(b) directly.
void NoteBlockWritten(int b, std::int32_t n);

// Hands every page of the store back to the system: all records read as zeros again.
void ReleaseStore();

// A count that grows whenever array `array` (block b, or kHeadArray for the heads) may
// have changed, for caches of values taken from the store: equal counts, equal values.
// Every way of reaching a record's fields for writing counts, reading through DataBuf
// included, and so does owing a block. Main thread only.
std::uint64_t ChangeCount(int array);
constexpr int kHeadArray = kBlocks;

// --- Recording header values ----------------------------------------------

extern std::int32_t DeviceType;  // -1 wearable, 0 none, 1..4 models
extern std::string DeviceID;
extern std::int32_t ChCount;
extern std::int32_t FileCh;
extern std::int32_t SampleTime;  // ms
extern double StartTime;         // days since 1899-12-30
extern double EndTime;
extern bool IsProcFile;
extern bool ZiziApplied;
extern float ZiziKs[kChannels];
extern CONDITION_TYPE Condition;

extern constinit thread_local LINE_BUFF_TYPE LineBuff;

// A data row parsed ahead of its turn must leave the recording as it is: what its parser
// would change besides CurData is noted here instead. Null while parsing rows in turn.
struct AheadNotes {
  bool mark = false;  // the row marks an event: it is parsed again in its turn
  bool end_time = false;
  double end_time_value = 0;
};
extern constinit thread_local AheadNotes* ParsingAhead;

// --- Operations -----------------------------------------------------------

// The part of the reset at the start of Open that belongs to the store. The window's
// view state and status bar are reset by the command that calls it.
void ResetStoreForOpen();

// Copies CurData whole into DataBuf[DataCount] and counts it. Never past kMaxRecords.
// `used_bytes` may name how much of CurData can be other than zero (see RecordBytesThrough):
// a record that was never written before is still all zeros, so only that much is copied.
void AppendCurData(std::size_t used_bytes = sizeof(DATA_TYPE));

// Bytes of a record up to the end of block b.
constexpr std::size_t RecordBytesThrough(int b) {
  return offsetof(DATA_TYPE, block) + static_cast<std::size_t>(b + 1) * sizeof(CH_DATA_TYPE);
}

// Stands in for a malformed row after at least one record: the previous row repeated
// with the next sequence number and the reset mark.
void AppendReplacementRow(std::size_t used_bytes = sizeof(DATA_TYPE));

// Records a start (or end) mark of event n at the index the row being built will get.
// Numbers outside 0..9 and marks beyond 20 per event are dropped.
void AddMark(std::int32_t (&table)[kEvents][kMarkSlots], long n);

// Empties every mark slot naming record `first` or a later one: the marks of a row whose
// reading failed before it was stored.
void DropMarksFrom(std::int32_t first);

// Back to the state at program start, the buffer's contents included (tests use it to
// isolate cases).
void ResetStoreToProgramStart();

// The store, the controls and the graphs' view state as at start-up, the window at its
// designed width. Tests and fuzz targets start every case here, so no result depends on
// what ran before.
void ResetProgramToStart();

}  // namespace lumetra
