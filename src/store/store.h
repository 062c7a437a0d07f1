// The one loaded recording and the records shared by the ingest path.
// Plain global data with program lifetime: every command reads and writes it by name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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
constexpr int kRawBlock(int c) { return c; }           // channel c (0-based), raw
constexpr int kAddBlock = 8;                            // raw average over channels
constexpr int kSmoothBlock(int b) { return b + 9; }     // moving average of block b (0..8)
constexpr int kDiffBlock(int b) { return b + 18; }      // differential of block b (0..8)
constexpr int kSmoothAddBlock = kSmoothBlock(kAddBlock);  // 17
constexpr int kDiffAddBlock = kDiffBlock(kAddBlock);      // 26

// Flag word bits.
constexpr std::uint16_t kFlagError1 = 0x0001;  // first group (series 0..3)
constexpr std::uint16_t kFlagError2 = 0x0002;  // second group (series 4, 5)
constexpr std::uint16_t kFlagReset = 0x8000;   // reset mark, block 0 only

// Series indices of CH_DATA_TYPE::val.
enum Series : int {
  kOxHb35 = 0, kDxHb35 = 1, kToHb35 = 2, kStO235 = 3, kOxHb4 = 4, kDxHb4 = 5,
  kOxHbCF = 6, kDxHbCF = 7, kOxHbCS = 8, kDxHbCS = 9,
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

// kMaxRecords records, reserved once and committed by the OS page by page as they are written.
// Only Append writes at or beyond DataCount: it relies on never-written records being zero.
extern DATA_TYPE* const DataBuf;
extern std::int32_t DataCount;
extern DATA_TYPE CurData;
extern std::int32_t StartMark[kEvents][kMarkSlots];
extern std::int32_t EndMark[kEvents][kMarkSlots];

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

extern LINE_BUFF_TYPE LineBuff;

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
