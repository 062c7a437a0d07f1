// The recording store: appending, replacement rows, event marks and the reset at Open.
#include "store/store.h"

#include <gtest/gtest.h>

#include <cstring>

#include "test_util.h"

namespace lumetra {
namespace {

using test::MarkRow;

class StoreTest : public ::testing::Test {
 protected:
  // Starts from the program-start state, where the mark tables are still 0; tests that need marks
  // call ResetStoreForOpen first.
  void SetUp() override { ResetStoreToProgramStart(); }
};

// Gives every field of a record a value that tells it apart.
void FillRecord(DATA_TYPE& r, float base) {
  // Every field gets a distinct value: block b, series v holds base + b * kSeries + v, and the
  // flags cycle 0 to 3 over the blocks.
  r.time = base / 1000.0;
  r.seq = static_cast<std::int32_t>(base);
  r.gx = base + 0.25f;
  r.gy = base + 0.5f;
  r.gz = base + 0.75f;
  for (int b = 0; b < kBlocks; ++b) {
    r.block[b].flag = static_cast<std::uint16_t>(b % 4);
    for (int v = 0; v < kSeries; ++v)
      r.block[b].val[v] = base + static_cast<float>(b * kSeries + v);
  }
}

// Compares field by field rather than by bytes, so padding inside DATA_TYPE cannot make two equal
// records differ.
void ExpectSameRecord(const DATA_TYPE& a, const DATA_TYPE& b) {
  EXPECT_EQ(a.time, b.time);
  EXPECT_EQ(a.seq, b.seq);
  EXPECT_EQ(a.gx, b.gx);
  EXPECT_EQ(a.gy, b.gy);
  EXPECT_EQ(a.gz, b.gz);
  for (int bl = 0; bl < kBlocks; ++bl) {
    EXPECT_EQ(a.block[bl].flag, b.block[bl].flag) << "block " << bl;
    for (int v = 0; v < kSeries; ++v)
      EXPECT_EQ(a.block[bl].val[v], b.block[bl].val[v]) << "block " << bl;
  }
}

TEST_F(StoreTest, ProgramStartStateIsEmpty) {
  EXPECT_EQ(DataCount, 0);
  EXPECT_EQ(DeviceType, 0);
  EXPECT_TRUE(DeviceID.empty());
  EXPECT_FALSE(IsProcFile);
  EXPECT_FALSE(ZiziApplied);
  // The mark tables become -1 only at the first Open.
  for (int n = 0; n < kEvents; ++n)
    for (int s = 0; s < kMarkSlots; ++s) {
      EXPECT_EQ(StartMark[n][s], 0);
      EXPECT_EQ(EndMark[n][s], 0);
    }
}

TEST_F(StoreTest, AppendCopiesTheWholeRecordAndCountsIt) {
  ResetStoreForOpen();
  FillRecord(CurData, 10);
  AppendCurData();
  FillRecord(CurData, 20);
  AppendCurData();
  ASSERT_EQ(DataCount, 2);
  DATA_TYPE expect{};
  FillRecord(expect, 10);
  ExpectSameRecord(DataBuf[0], expect);
  // CurData still holds the second fill, so the second row must equal it.
  ExpectSameRecord(DataBuf[1], CurData);
}

TEST_F(StoreTest, AppendNeverGoesPastCapacity) {
  ResetStoreForOpen();
  // One slot is left free. The first append fills it and the second is dropped, leaving the count
  // at kMaxRecords with no write past the buffer.
  DataCount = kMaxRecords - 1;
  FillRecord(CurData, 7);
  AppendCurData();
  EXPECT_EQ(DataCount, kMaxRecords);
  ExpectSameRecord(DataBuf[kMaxRecords - 1], CurData);
  AppendCurData();
  EXPECT_EQ(DataCount, kMaxRecords);
}

TEST_F(StoreTest, ReplacementRowRepeatsThePreviousRowWithNextSeqAndResetMark) {
  ResetStoreForOpen();
  FillRecord(CurData, 30);
  // Error bits are set beforehand to show that the replacement row adds kFlagReset to them and
  // keeps them.
  CurData.block[0].flag = kFlagError1 | kFlagError2;
  AppendCurData();
  const DATA_TYPE previous = DataBuf[0];

  AppendReplacementRow();
  ASSERT_EQ(DataCount, 2);
  DATA_TYPE expect = previous;
  expect.seq = previous.seq + 1;
  expect.block[0].flag = kFlagReset | kFlagError1 | kFlagError2;  // other bits kept
  ExpectSameRecord(DataBuf[1], expect);

  // A second malformed row in a row counts on from the first replacement.
  AppendReplacementRow();
  ASSERT_EQ(DataCount, 3);
  // The second replacement copies the first replacement, whose seq was already previous + 1, so it
  // gets previous + 2.
  EXPECT_EQ(DataBuf[2].seq, previous.seq + 2);
  EXPECT_EQ(DataBuf[2].block[0].flag, kFlagReset | kFlagError1 | kFlagError2);
  // Only block 0 carries the mark of the row.
  for (int b = 1; b < kBlocks; ++b)
    EXPECT_EQ(DataBuf[2].block[b].flag, previous.block[b].flag) << b;
}

TEST_F(StoreTest, MarksTakeTheIndexOfTheRowBeingBuiltInFirstFreeSlot) {
  ResetStoreForOpen();
  for (int n = 0; n < kEvents; ++n) {
    EXPECT_TRUE(MarkRow(StartMark, n).empty());
    EXPECT_TRUE(MarkRow(EndMark, n).empty());
    for (int s = 0; s < kMarkSlots; ++s) EXPECT_EQ(StartMark[n][s], -1);
  }
  // AddMark writes the current DataCount into the first slot of row n that still holds -1. Calling
  // it with DataCount 5 and then 9 gives StartMark[3] the values {5, 9}.
  DataCount = 5;
  AddMark(StartMark, 3);
  DataCount = 9;
  AddMark(StartMark, 3);
  AddMark(EndMark, 3);
  AddMark(StartMark, 0);
  // Event 9 is accepted; the next test shows that 10 is not.
  AddMark(EndMark, 9);
  EXPECT_EQ(MarkRow(StartMark, 3), (std::vector<std::int32_t>{5, 9}));
  EXPECT_EQ(MarkRow(EndMark, 3), (std::vector<std::int32_t>{9}));
  EXPECT_EQ(MarkRow(StartMark, 0), (std::vector<std::int32_t>{9}));
  EXPECT_EQ(MarkRow(EndMark, 9), (std::vector<std::int32_t>{9}));
  EXPECT_TRUE(MarkRow(StartMark, 9).empty());
}

TEST_F(StoreTest, TwentyFirstMarkAndNumbersOutOfRangeAreDropped) {
  ResetStoreForOpen();
  // Twenty-one marks on event 4: the first 20 are kept, and the 21st finds no free slot and is
  // dropped.
  for (int i = 0; i < 21; ++i) {
    DataCount = 100 + i;
    AddMark(EndMark, 4);
  }
  std::vector<std::int32_t> expect;
  for (int i = 0; i < 20; ++i) expect.push_back(100 + i);
  EXPECT_EQ(MarkRow(EndMark, 4), expect);

  std::int32_t before_start[kEvents][kMarkSlots], before_end[kEvents][kMarkSlots];
  std::memcpy(before_start, StartMark, sizeof StartMark);
  std::memcpy(before_end, EndMark, sizeof EndMark);
  // Negative numbers, numbers past the table and ones beyond 32 bits are all dropped; the memcmp
  // shows that no slot of either table changed.
  for (long n : {-1L, 10L, 12L, 1L << 40}) {
    AddMark(StartMark, n);
    AddMark(EndMark, n);
  }
  EXPECT_EQ(std::memcmp(before_start, StartMark, sizeof StartMark), 0);
  EXPECT_EQ(std::memcmp(before_end, EndMark, sizeof EndMark), 0);
}

TEST_F(StoreTest, ResetForOpenClearsOnlyWhatTheNewFileMustSet) {
  // A previous recording with everything set.
  ResetStoreForOpen();
  FillRecord(CurData, 40);
  AppendCurData();
  const DATA_TYPE old_record = DataBuf[0];
  AddMark(StartMark, 2);
  AddMark(EndMark, 7);
  IsProcFile = true;
  ZiziApplied = true;
  DeviceType = 3;
  DeviceID = "Kq703";
  ChCount = 2;
  FileCh = 5;
  SampleTime = 250;
  StartTime = 44000.5;
  EndTime = 44000.75;
  ZiziKs[3] = 1.5f;
  Condition.source = "old.csv";
  Condition.dispmode = 1;
  Condition.mode = 1;
  Condition.ave = 4;
  Condition.ch[6] = true;
  LineBuff.ln = 17;
  CurData.time = 0.125;
  CurData.seq = 77;

  // Clears what a file must set from its rows and its count, sets every mark to -1, and keeps the
  // values that the new file's header lines overwrite.
  ResetStoreForOpen();

  EXPECT_FALSE(IsProcFile);
  EXPECT_FALSE(ZiziApplied);
  EXPECT_EQ(DeviceType, 0);
  EXPECT_EQ(DataCount, 0);
  EXPECT_EQ(LineBuff.ln, 0);
  for (int n = 0; n < kEvents; ++n)
    for (int s = 0; s < kMarkSlots; ++s) {
      EXPECT_EQ(StartMark[n][s], -1);
      EXPECT_EQ(EndMark[n][s], -1);
    }
  EXPECT_EQ(CurData.gx, 0.0f);
  EXPECT_EQ(CurData.gy, 0.0f);
  EXPECT_EQ(CurData.gz, 0.0f);
  for (int b = 0; b < kBlocks; ++b) {
    EXPECT_EQ(CurData.block[b].flag, 0) << "block " << b;
    for (int v = 0; v < kSeries; ++v) EXPECT_EQ(CurData.block[b].val[v], 0.0f) << "block " << b;
  }

  // Kept: the new file's header lines and rows set these.
  EXPECT_EQ(CurData.time, 0.125);
  // Time and seq survive; only the accelerations and the blocks of CurData are cleared.
  EXPECT_EQ(CurData.seq, 77);
  EXPECT_EQ(DeviceID, "Kq703");
  EXPECT_EQ(ChCount, 2);
  EXPECT_EQ(FileCh, 5);
  EXPECT_EQ(SampleTime, 250);
  EXPECT_EQ(StartTime, 44000.5);
  EXPECT_EQ(EndTime, 44000.75);
  EXPECT_EQ(ZiziKs[3], 1.5f);
  EXPECT_EQ(Condition.source, "old.csv");
  EXPECT_EQ(Condition.dispmode, 1);
  EXPECT_EQ(Condition.mode, 1);
  EXPECT_EQ(Condition.ave, 4);
  EXPECT_TRUE(Condition.ch[6]);
  // The rows are not wiped; only DataCount goes back to 0, so the old record stays in DataBuf[0].
  ExpectSameRecord(DataBuf[0], old_record);
}

}  // namespace
}  // namespace lumetra
