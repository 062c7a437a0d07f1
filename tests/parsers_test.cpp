// The row parsers of every format: header lines after the recognised line and the data columns,
// read through File > Open from small hand-made files.
#include "ingest/parsers.h"

#include <gtest/gtest.h>

#include <array>

#include "ingest/open.h"
#include "store/store.h"
#include "test_util.h"

namespace lumetra {
namespace {

using test::DateTime;
using test::FieldValue;
using test::MarkRow;
using test::ModelRow;
using test::NumberFields;
using test::OpenText;
using test::PercentOf;
using test::Row;
using test::ScriptedUi;
using test::Seconds;
using test::WearableRow;
using test::WearableText;

using Values = std::array<float, kSeries>;

// Series 0 to 5 taken from consecutive numbered fields: OX, DX, TO, StO2 (percent), OX4, DX4.
Values FromFields(int ox, int dx, int to, int sto2, int ox4, int dx4) {
  // Series 6 to 9 are left 0. The StO2 field goes through PercentOf because the store holds StO2
  // as a fraction: 65.5 in a file is stored as 65.5f / 100.0f.
  return {FieldValue(ox),
          FieldValue(dx),
          FieldValue(to),
          PercentOf(FieldValue(sto2)),
          FieldValue(ox4),
          FieldValue(dx4),
          0,
          0,
          0,
          0};
}

// A result file's channel group with ZIZI columns from field b + 1 on: OX, DX, TO, StO2
// (percent), then the four components; the second region is not in such a file.
Values ZiziGroupValues(int b) {
  // Series 4 and 5 stay 0. For the second group of width 9, b is 15, so fields 16 to 23 are read.
  return {FieldValue(b + 1),
          FieldValue(b + 2),
          FieldValue(b + 3),
          PercentOf(FieldValue(b + 4)),
          0,
          0,
          FieldValue(b + 5),
          FieldValue(b + 6),
          FieldValue(b + 7),
          FieldValue(b + 8)};
}

void ExpectValues(const DATA_TYPE& r, int block, const Values& v) {
  // Exact float equality: each stored value must be the very float FieldValue gives for its field
  // number.
  for (int s = 0; s < kSeries; ++s)
    EXPECT_EQ(r.block[block].val[s], v[s]) << "block " << block << " series " << s;
}

void ExpectZeroBlock(const DATA_TYPE& r, int block) {
  // A block counts as untouched only if its flag and all of its series are 0.
  EXPECT_EQ(r.block[block].flag, 0) << "block " << block;
  ExpectValues(r, block, Values{});
}

// A record's head: its time, its sequence number, and the accelerations from three fields in a
// row from `gx_field`.
void ExpectHead(const DATA_TYPE& r, double time, std::int32_t seq, int gx_field) {
  // With gx_field 3, gx, gy and gz are expected from fields 3, 4 and 5.
  EXPECT_EQ(r.time, time);
  EXPECT_EQ(r.seq, seq);
  EXPECT_EQ(r.gx, FieldValue(gx_field));
  EXPECT_EQ(r.gy, FieldValue(gx_field + 1));
  EXPECT_EQ(r.gz, FieldValue(gx_field + 2));
}

// The start and end lines every model header of these tests carries: 05:06:07 to 06:06:07.
void ExpectHeaderTimes() {
  // Dates are compared with a tolerance relative to their own size.
  EXPECT_NEAR(StartTime, DateTime(2021, 3, 4, 5, 6, 7), test::kDateTol * StartTime);
  EXPECT_NEAR(EndTime, DateTime(2021, 3, 4, 6, 6, 7), test::kDateTol * EndTime);
}

// What a model file's header lines set.
void ExpectModelHeader(int type, const char* id, int sample_time, int channels) {
  EXPECT_EQ(DeviceType, type);
  EXPECT_EQ(DeviceID, id);
  EXPECT_EQ(SampleTime, sample_time);
  EXPECT_EQ(ChCount, channels);
  ExpectHeaderTimes();
}

// The store is program-wide, so each test starts from program start; tests that open several files
// reset again for each case.
class ParserTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetStoreToProgramStart(); }

  // Opens `text` and expects it to load without any message.
  void Load(const std::string& text) {
    ScriptedUi ui;
    ASSERT_EQ(OpenText(text, ui), OpenResult::kLoaded);
    // The streamed text is evaluated only when the expectation fails, that is when messages is
    // non-empty, so messages[0] exists whenever it is read.
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
  }

  // Opens `text` and expects "Data format error." with nothing loaded.
  void ExpectFormatError(const std::string& text, const std::string& what) {
    ScriptedUi ui;
    EXPECT_EQ(OpenText(text, ui), OpenResult::kFormatError) << what;
    ASSERT_EQ(ui.messages.size(), 1u) << what;
    EXPECT_EQ(ui.messages[0].title, "ERROR");
    EXPECT_EQ(ui.messages[0].text, "Data format error.");
    EXPECT_EQ(DataCount, 0) << what;
  }

  void ExpectConversionError(const std::string& text, const std::string& what) {
    // Only the result and the single message are checked here. Callers check DataCount themselves,
    // since the rows read before the failure stay loaded.
    ScriptedUi ui;
    EXPECT_EQ(OpenText(text, ui), OpenResult::kConversionError) << what;
    EXPECT_EQ(ui.messages.size(), 1u) << what;
  }
};

// --- Wearable device ---------------------------------------------------------------------

TEST_F(ParserTest, WearableRowFillsOnlyTheFileChannel) {
  // Fields 3 to 13 are numbered. Field 11 lies inside that range but is not read, field 13 must
  // exist to make up the 14 fields, and a 15th field is ignored.
  Row full = WearableRow(1, "0:00:00");
  NumberFields(full, 3, 13);
  full.Set(11, "junk");  // not read
  full.Set(13, "junk");  // not read, but must be there
  full.f.push_back("junk");
  Row empty = WearableRow(2, "1:02:03");
  // Field 12 is the StO2 column of a wearable row.
  Row last = WearableRow(3, "23:59:59").Set(12, "65.5");
  Load(WearableText(3, 100, {full, empty, last}));

  // FileCh 3 puts every value into block 2, channel 3's block, and ChCount follows FileCh.
  EXPECT_EQ(DeviceType, -1);
  EXPECT_EQ(DeviceID, "Kq70");
  EXPECT_EQ(FileCh, 3);
  EXPECT_EQ(ChCount, 3);
  EXPECT_EQ(SampleTime, 100);
  ASSERT_EQ(DataCount, 3);
  EXPECT_NEAR(StartTime, DateTime(2021, 3, 4, 5, 6, 7), test::kDateTol * StartTime);
  // The end time is the start time plus the last row's elapsed time, 23:59:59 here.
  EXPECT_EQ(EndTime, StartTime + Seconds(23, 59, 59));

  const DATA_TYPE& r0 = DataBuf[0];
  ExpectHead(r0, 0.0, 1, 3);
  // OX, DX, TO and StO2 come from fields 6, 7, 8 and 12, and OX4 and DX4 from fields 9 and 10; the
  // other seven blocks stay zero.
  ExpectValues(r0, 2, FromFields(6, 7, 8, 12, 9, 10));
  for (int b : {0, 1, 3, 4, 5, 6, 7}) ExpectZeroBlock(r0, b);

  // Empty fields store 0 rather than keeping the previous row's values.
  const DATA_TYPE& r1 = DataBuf[1];
  EXPECT_EQ(r1.time, Seconds(1, 2, 3));
  EXPECT_EQ(r1.seq, 2);
  EXPECT_EQ(r1.gx, 0.0f);
  EXPECT_EQ(r1.gz, 0.0f);
  ExpectValues(r1, 2, Values{});

  EXPECT_EQ(DataBuf[2].time, Seconds(23, 59, 59));
  EXPECT_EQ(DataBuf[2].block[2].val[kStO235], 65.5f / 100.0f);
  EXPECT_EQ(StartTime + DataBuf[2].time, EndTime);
}

TEST_F(ParserTest, WearableHeaderLines) {
  const std::string good_rows = WearableRow(1).str();
  // Builds a wearable file with one header line replaced. Index 1 is the second line. Index 2 is
  // the third line, which has the device id as field 11. Index 3 is the fourth line, with the
  // channel and period. Index 4 is the fifth line.
  auto with = [&](int index, std::string line) {
    auto lines = test::WearableHeader(1, 100);
    lines[static_cast<std::size_t>(index)] = std::move(line);
    lines.push_back(good_rows);
    return test::Lines(lines);
  };
  // Any non-empty 2nd and 5th line will do, even one that looks like another header.
  Load(with(1, "x"));
  Load(with(1, "S/N,Kq701,RATE,999"));
  // A device line in the second position is not read as one: the type and period stay those of the
  // wearable header.
  EXPECT_EQ(DeviceType, -1);
  EXPECT_EQ(SampleTime, 100);
  Load(with(4, "x"));
  // The 4th line's period is not range-checked.
  Load(with(3, "8,7"));
  EXPECT_EQ(SampleTime, 7);
  EXPECT_EQ(FileCh, 8);
  EXPECT_EQ(ChCount, 8);
  // A leading blank on the channel and a third field are both accepted.
  Load(with(3, " 1,100,more"));
  EXPECT_EQ(FileCh, 1);

  // The third line must have 12 fields, start with exactly "ch" and name exactly Kq70 in its last
  // field. The fourth line needs a channel from 1 to 8 and a present, non-zero period. Otherwise
  // the file is a format error.
  const std::pair<int, const char*> bad[] = {
      {2, "ch,a,b,c,d,e,f,g,h,i,Kq70"},    // only 11 fields
      {2, "CH,a,b,c,d,e,f,g,h,i,j,Kq70"},  // "ch" is compared exactly
      {2, "ch,a,b,c,d,e,f,g,h,i,j,kq70"},
      {2, "ch,a,b,c,d,e,f,g,h,i,j,Kq70X"},
      {3, "0,100"},
      {3, "9,100"},
      {3, "3,0"},
      {3, "3,"},
      {3, "3"},
      {3, ",100"},
  };
  for (const auto& [index, line] : bad) ExpectFormatError(with(index, line), line);

  // A field that is present but not a number is a conversion error rather than a format error; 1e2
  // is refused because the period must be an integer.
  ExpectConversionError(with(3, "x,100"), "channel not a number");
  ExpectConversionError(with(3, "3,1e2"), "period not an integer");
}

TEST_F(ParserTest, WearableEventColumn) {
  const std::vector<const char*> events = {
      "",               // 0
      "START 3",        // 1
      "END 3",          // 2
      "START",          // 3: event 0
      "START5",         // 4: the 5 is the skipped separator: event 0
      "START 12",       // 5: out of range
      "RESET",          // 6
      "",               // 7: the reset mark does not carry over
      "RESET START 2",  // 8
      "START 7 ",       // 9: trailing blank trimmed
      "END",            // 10
      "START 1",        // 11
      "START 1",        // 12
      "START -1",       // 13: out of range
      "START  4",       // 14
      "START ",         // 15: event 0
      "END 6\t",        // 16: control characters trimmed too
  };
  std::vector<std::string> rows;
  // Row i carries events[i] in field 0, so a record index is also the index of its event in the
  // list.
  for (std::size_t i = 0; i < events.size(); ++i)
    rows.push_back(WearableRow(static_cast<int>(i)).Set(0, events[i]));
  Load(WearableText(1, 100, rows));
  ASSERT_EQ(DataCount, static_cast<int>(events.size()));

  using V = std::vector<std::int32_t>;
  // Event 0 collects the bare START forms of rows 3, 4 and 15. Rows 5 and 13 leave no mark because
  // their numbers are out of range.
  EXPECT_EQ(MarkRow(StartMark, 0), (V{3, 4, 15}));
  EXPECT_EQ(MarkRow(StartMark, 1), (V{11, 12}));
  EXPECT_EQ(MarkRow(StartMark, 2), (V{8}));
  EXPECT_EQ(MarkRow(StartMark, 3), (V{1}));
  EXPECT_EQ(MarkRow(StartMark, 4), (V{14}));
  EXPECT_EQ(MarkRow(StartMark, 7), (V{9}));
  EXPECT_EQ(MarkRow(EndMark, 0), (V{10}));
  EXPECT_EQ(MarkRow(EndMark, 3), (V{2}));
  EXPECT_EQ(MarkRow(EndMark, 6), (V{16}));
  for (int n : {5, 6, 8, 9}) EXPECT_TRUE(MarkRow(StartMark, n).empty()) << n;
  for (int n : {1, 2, 4, 5, 7, 8, 9}) EXPECT_TRUE(MarkRow(EndMark, n).empty()) << n;

  // Only the RESET rows 6 and 8 carry the reset mark; row 7 shows that the mark is not kept for
  // the next row.
  for (int i = 0; i < DataCount; ++i) {
    const bool reset = (i == 6 || i == 8);
    EXPECT_EQ(DataBuf[i].block[0].flag, reset ? kFlagReset : 0) << "record " << i;
  }
}

TEST_F(ParserTest, WearableFieldsThatDoNotConvert) {
  // Each failing row follows one good row, which stays loaded. Hours go up to 23, and minutes and
  // seconds up to 59. The StO2 case has a letter in place of a digit.
  const std::pair<Row, const char*> cases[] = {
      {WearableRow(1, "24:00:00"), "elapsed 24 hours"},
      {WearableRow(1, "0:60:00"), "60 minutes"},
      {WearableRow(1, "0:00:60"), "60 seconds"},
      {WearableRow(1, "a:00:00"), "hours not a number"},
      {Row(14).Set(1, "0:00:00"), "empty sequence number"},
      {WearableRow(1).Set(3, "abc"), "acceleration"},
      {WearableRow(1).Set(12, "6O.5"), "StO2"},
      {WearableRow(1).Set(0, "START 3x"), "event number"},
  };
  for (const auto& [row, what] : cases) {
    ResetStoreToProgramStart();
    ExpectConversionError(WearableText(1, 100, {WearableRow(0).str(), row.str()}), what);
    EXPECT_EQ(DataCount, 1) << what;
  }
}

// Times in the usual "h:mm:ss" form are read without searching the line; every other form
// must still read as before, in the wearable time column and in a model row's first field.
TEST_F(ParserTest, ElapsedTimesInEveryForm) {
  struct Case {
    const char* text;
    int seconds;  // -1: a conversion error
  };
  // clang-format off
  const Case cases[] = {
      {"0:00:00", 0},         {"23:59:59", 86399},   {"9:05:07", 32707},  {"09:05:07", 32707},
      {"19:56:38", 71798},    {" 9:05:07", 32707},   {"9:5:7", 32707},    {"009:05:07", 32707},
      {"1:02:03 ", -1},       {"24:00:00", -1},      {"9:60:00", -1},     {"9:00:60", -1},
      {"9:0a:00", -1},        {"9-05:07", -1},       {"a:00:00", -1},     {"9:05:0/", -1},
  };
  // clang-format on
  for (const auto& [text, seconds] : cases) {
    const std::string wearable =
        WearableText(1, 100, {WearableRow(0).str(), WearableRow(1, text).str()});
    // A model-1 row of 43 fields has its time as field 0.
    const std::string model =
        test::WithRows(test::Model1Header(), {ModelRow(43, 0).str(), ModelRow(43, 1, text).str()});
    for (const std::string& file : {wearable, model}) {
      ResetStoreToProgramStart();
      // A negative seconds value marks a case that must fail to convert.
      if (seconds < 0) {
        ExpectConversionError(file, text);
        continue;
      }
      Load(file);
      ASSERT_EQ(DataCount, 2) << text;
      EXPECT_EQ(DataBuf[1].time, seconds / 86400.0) << text;
    }
  }
}

// The second file is recognised by its device line instead of the usual first header line. It
// still loads as a wearable recording and keeps the first file's StartTime. It takes its period
// and channel from the fourth line, not from RATE 100.
TEST_F(ParserTest, WearableFileRecognisedByDeviceLineKeepsThePreviousStartTime) {
  Load(WearableText(2, 100, {WearableRow(1).str()}));
  const double first_start = StartTime;

  auto lines = test::WearableHeader(4, 200);
  lines[0] = "S/N,Kq70,RATE,100";
  lines.push_back(WearableRow(1, "0:00:01").str());
  lines.push_back(WearableRow(2, "0:00:02").str());
  Load(test::Lines(lines));
  EXPECT_EQ(DeviceType, -1);
  EXPECT_EQ(DeviceID, "Kq70");
  EXPECT_EQ(DataCount, 2);  // the 6th line is the first data row
  EXPECT_EQ(StartTime, first_start);
  EXPECT_EQ(SampleTime, 200);  // the 4th line overrides the device line's period
  EXPECT_EQ(FileCh, 4);
}

// --- Model 1 -------------------------------------------------------------------------------

// A model-1 row whose every read column names its field number; unread columns hold text
// that would fail if they were read.
Row Model1FullRow(int seq) {
  // The group of channel c starts at field b = 7 + 9c. Fields b and b + 1 are its first and second
  // error columns, b + 2 is not read, and b + 3 to b + 8 are its values. For channel 2, b is 16:
  // errors at 16 and 17, values from 19. Field 2 is not read, field 6 is the event column, and the
  // extra last field is ignored.
  Row r = ModelRow(test::kModel1Fields + 1, seq, "1:02:03");
  NumberFields(r, 3, test::kModel1Fields);
  r.Set(2, "junk").Set(6, "").Set(test::kModel1Fields, "junk");
  for (int c = 0; c < 4; ++c) r.Set(7 + 9 * c, "").Set(8 + 9 * c, "").Set(9 + 9 * c, "junk");
  r.Set(7, "E");                        // channel 1: first group error
  r.Set(8 + 9, "x");                    // channel 2: second group error
  r.Set(7 + 18, " ").Set(8 + 18, "E");  // channel 3: both (any text counts)
  return r;
}

TEST_F(ParserTest, Model1ColumnsAndHeader) {
  Load(test::WithRows(test::Model1Header(),
                      {Model1FullRow(7), ModelRow(test::kModel1Fields, 8, "0:00:05")}));
  ExpectModelHeader(1, "Kq701", 100, 4);
  ASSERT_EQ(DataCount, 2);

  const DATA_TYPE& r = DataBuf[0];
  ExpectHead(r, Seconds(1, 2, 3), 7, 3);
  const std::uint16_t flags[4] = {kFlagError1, kFlagError2, kFlagError1 | kFlagError2, 0};
  for (int c = 0; c < 4; ++c) {
    const int b = 7 + 9 * c;
    ExpectValues(r, c, FromFields(b + 3, b + 4, b + 5, b + 6, b + 7, b + 8));
    EXPECT_EQ(r.block[c].flag, flags[c]) << "channel " << c + 1;
  }
  // A four-channel model-1 row leaves blocks 4 to 7 at zero.
  for (int c = 4; c < 8; ++c) ExpectZeroBlock(r, c);

  // The next row clears the error bits and the values its empty fields name.
  const DATA_TYPE& r1 = DataBuf[1];
  // 0:00:05 is 5 seconds, stored as a fraction of a day.
  EXPECT_EQ(r1.time, 5 / 86400.0);
  for (int c = 0; c < 4; ++c) ExpectZeroBlock(r1, c);
}

// Kq701 on the device line identifies model 1, and its sample period, 250, comes from RATE.
TEST_F(ParserTest, Model1RecognisedByDeviceLine) {
  auto header = test::Model1Header();
  header[0] = "S/N,Kq701,RATE,250";
  Load(test::WithRows(header, {ModelRow(test::kModel1Fields, 1)}));
  EXPECT_EQ(DeviceType, 1);
  EXPECT_EQ(SampleTime, 250);
  EXPECT_EQ(DataCount, 1);  // the 5th line is the first data row
}

// The first line has a label and the start date, with double-byte units, in field 0, then RATE and
// 100. The second line has the end date in the same form. The title line has four double-byte
// characters where TIME would be.
TEST_F(ParserTest, Model1WideCharacterHeader) {
  // Date units and column titles as double-byte text, read through the real line reader.
  const std::string w = test::kWide;
  const std::string label = test::Repeat(w, 6);
  Load(test::Lines(
      {label + "2021" + w + "03" + w + "04" + w + "05" + w + "06" + w + "07" + w + ",RATE,100,",
       label + "," + "2021" + w + "03" + w + "04" + w + "06" + w + "06" + w + "07" + w,
       "CH1,CH2,CH3,CH4", Row(test::kModel1Fields).Set(0, test::Repeat(w, 4)),
       ModelRow(test::kModel1Fields, 1)}));
  ExpectHeaderTimes();
  EXPECT_EQ(DataCount, 1);
}

TEST_F(ParserTest, DateTimeHeaderLines) {
  struct Case {
    int device, ln;
    const char* line;
    enum { kOk, kBad, kThrows } outcome;
  };
  // Models 1 and 2 also accept the second date form; models 3 and 4 take only the keyword form.
  // The keyword may be followed by blanks or by a comma.
  const Case cases[] = {
      {1, 1, "END 2021/03/04 06:06:07", Case::kOk},
      {1, 1, "END,2021/03/04 06:06:07", Case::kOk},
      {1, 1, "END   2021/03/04 06:06:07", Case::kOk},
      // A non-empty field 1 is the date field, however good field 0 looks.
      {1, 1, "END 2021/03/04 06:06:07,extra", Case::kBad},
      {1, 1, "??????2021?03?04?06?06?07?", Case::kOk},
      {1, 1, "??????,2021?03?04?06?06?07?", Case::kOk},
      {1, 1, "END,2021/3/4", Case::kBad},              // date field of 8 characters
      {1, 1, "END,2021/03/04", Case::kBad},            // 10 characters are not enough
      {1, 1, "END,,2021/03/04 06:06:07", Case::kBad},  // field 1 empty: date field is "END"
      {1, 1, "BEGIN 2021/03/04 06:06:07", Case::kBad},
      {1, 1, "START 2021/03/04 06:06:07", Case::kBad},
      {1, 1, "END 2021/03/04", Case::kThrows},  // no blank after the day
      {1, 1, "END,2021/13/04 06:06:07", Case::kThrows},
      {2, 1, "START 2021/03/04 06:06:07", Case::kOk},
      {2, 1, "??????2021?03?04?06?06?07?", Case::kOk},
      {2, 1, "END 2021/03/04 06:06:07", Case::kBad},  // swapped lines
      {2, 2, "END 2021/03/04 06:06:07", Case::kOk},
      {2, 2, "START 2021/03/04 06:06:07", Case::kBad},
      {3, 1, "START,2021/03/04 06:06:07", Case::kOk},
      {3, 1, "??????2021?03?04?06?06?07?", Case::kBad},  // no second form for models 3/4
      {4, 1, "??????2021?03?04?06?06?07?", Case::kBad},
      {3, 2, "??????2021?03?04?06?06?07?", Case::kBad},
      {3, 2, "END 2021/03/04 06:06:07", Case::kOk},
  };
  const double expect = DateTime(2021, 3, 4, 6, 6, 7);
  for (const auto& c : cases) {
    test::FreshOpen();
    // Zeroed so the date read back can only come from this line.
    StartTime = EndTime = 0;
    const std::string what = std::to_string(c.device) + "/" + std::to_string(c.ln) + ": " + c.line;
    if (c.outcome == Case::kThrows) {
      EXPECT_THROW(test::ParserLine(c.device, c.ln, c.line), ConvertError) << what;
      continue;
    }
    const bool bad = test::ParserLine(c.device, c.ln, c.line);
    EXPECT_EQ(bad, c.outcome == Case::kBad) << what;
    if (!bad) {
      const double got = (c.ln == 1 && c.device != 1) ? StartTime : EndTime;
      EXPECT_NEAR(got, expect, test::kDateTol * expect) << what;
    }
  }
}

TEST_F(ParserTest, DateLineStopsAtAMissingSeparator) {
  // Eleven characters are enough; without ":" the time parts stay 0.
  test::FreshOpen();
  ASSERT_FALSE(test::ParserLine(1, 1, "END,2021/03/04 06"));
  EXPECT_NEAR(EndTime, DateTime(2021, 3, 4), test::kDateTol * EndTime);
  // A time part is read only when a ':' follows it: in "06:30" the hour 6 is taken but 30 is not,
  // giving 06:00:00.
  ASSERT_FALSE(test::ParserLine(2, 1, "START,2021/03/04 06:30"));
  EXPECT_NEAR(StartTime, DateTime(2021, 3, 4, 6, 0, 0), test::kDateTol * StartTime);
}

TEST_F(ParserTest, ChannelAndColumnHeaderLines) {
  struct Case {
    int device, ln;
    std::string line;
    bool bad;
  };
  // A channel line must start with the case-sensitive "CH" in each field up to the first empty
  // one, and only that prefix is checked. Model 1 needs four such fields, model 2 five, and models
  // 3 and 4 two. A title line with 43, 47 or 17 fields is accepted and one with a field fewer is
  // refused. The other four-character title is accepted only for models 1 and 2.
  const Case cases[] = {
      {1, 2, "CH1,CH2,CH3,CH4", false},
      {1, 2, "CH,CHANNEL,CH9,CHx", false},
      {1, 2, "CH1,CH2,CH3,CH4,,x", false},
      {1, 2, "CH1,CH2,CH3", true},
      {1, 2, "CH1,CH2,CH3,CH4,CH5", true},
      {1, 2, "CH1,ch2,CH3,CH4", true},
      {2, 3, "CH1,CH2,CH3,CH4,CH5", false},
      {2, 3, "CH1,CH2,CH3,CH4", true},
      {3, 3, "CH1,CH2", false},
      {4, 3, "CH1,CH2,CH3", true},
      {1, 3, Row(43).Set(0, "TIME"), false},
      {1, 3, Row(43).Set(0, "????"), false},
      {1, 3, Row(42).Set(0, "TIME"), true},
      {1, 3, Row(43).Set(0, "time"), true},
      {1, 3, Row(43).Set(0, "TIME "), true},
      {2, 4, Row(47).Set(0, "TIME"), false},
      {2, 4, Row(47).Set(0, "????"), false},
      {2, 4, Row(46).Set(0, "TIME"), true},
      {3, 4, Row(17).Set(0, "TIME"), false},
      {3, 4, Row(16).Set(0, "TIME"), true},
      {3, 4, Row(17).Set(0, "????"), true},
      {4, 4, Row(17).Set(0, "????"), true},
  };
  // The ChCount expected after a good channel line, indexed by device; index 0 is unused.
  const int expect_count[5] = {0, 4, 5, 2, 2};
  for (const auto& c : cases) {
    test::FreshOpen();
    ChCount = 0;
    const std::string what = std::to_string(c.device) + "/" + std::to_string(c.ln) + ": " + c.line;
    EXPECT_EQ(test::ParserLine(c.device, c.ln, c.line), c.bad) << what;
    // Only channel lines set ChCount; rfind at position 0 tests whether the line starts with "CH".
    if (!c.bad && c.line.rfind("CH", 0) == 0) {
      EXPECT_EQ(ChCount, expect_count[c.device]) << what;
    }
  }
}

// A model event field can hold several marks: R for reset, and S or E followed by one digit for a
// start or end mark. "RS3E3" on row 0 gives a reset, start 3 and end 3 together, and "E0S9" on row
// 4 gives end 0 and start 9.
TEST_F(ParserTest, ModelEventField) {
  const std::vector<const char*> events = {"RS3E3", "S12", "XS", "", "E0S9", "R", "S1"};
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < events.size(); ++i)
    rows.push_back(ModelRow(test::kModel1Fields, static_cast<int>(i)).Set(6, events[i]));
  // The reset mark and an error bit share block 0.
  rows[5] = ModelRow(test::kModel1Fields, 5).Set(6, "R").Set(7, "E");
  Load(test::WithRows(test::Model1Header(), rows));

  using V = std::vector<std::int32_t>;
  EXPECT_EQ(MarkRow(StartMark, 3), (V{0}));
  EXPECT_EQ(MarkRow(EndMark, 3), (V{0}));
  EXPECT_EQ(MarkRow(StartMark, 1), (V{1, 6}));
  EXPECT_TRUE(MarkRow(StartMark, 2).empty());  // "S12": the 2 is not a mark
  EXPECT_EQ(MarkRow(EndMark, 0), (V{4}));
  EXPECT_EQ(MarkRow(StartMark, 9), (V{4}));
  // Only rows 0 and 5 hold an R; on row 5 the reset bit is ORed with its error bit.
  EXPECT_EQ(DataBuf[0].block[0].flag, kFlagReset);
  EXPECT_EQ(DataBuf[5].block[0].flag, kFlagReset | kFlagError1);
  for (int i : {1, 2, 3, 4, 6}) EXPECT_EQ(DataBuf[i].block[0].flag, 0) << i;
}

// Rows 0 to 20 each start event 1 and row 21 ends it. The first 20 start marks are kept, row 20's
// start is dropped, and the end mark is still recorded.
TEST_F(ParserTest, ModelTwentyFirstStartMarkIsDropped) {
  std::vector<std::string> rows;
  for (int i = 0; i < 22; ++i)
    rows.push_back(ModelRow(test::kModel1Fields, i).Set(6, i == 21 ? "E1" : "S1"));
  Load(test::WithRows(test::Model1Header(), rows));
  std::vector<std::int32_t> expect;
  for (int i = 0; i < 20; ++i) expect.push_back(i);
  EXPECT_EQ(MarkRow(StartMark, 1), expect);
  EXPECT_EQ(MarkRow(EndMark, 1), (std::vector<std::int32_t>{21}));
}

TEST_F(ParserTest, ModelFieldsThatDoNotConvert) {
  // Each failing row follows one good row, which stays loaded. A mark letter must be followed by a
  // digit, hour 25 and second 60 are refused, the sequence must be a non-empty integer, and 1e39
  // lies beyond the float range.
  const std::pair<Row, const char*> cases[] = {
      {ModelRow(43, 1).Set(6, "SX"), "S followed by a letter"},
      {ModelRow(43, 1).Set(6, "ES"), "E followed by S"},
      {ModelRow(43, 1, "25:00:00"), "hour 25"},
      {ModelRow(43, 1, "0:00:60"), "second 60"},
      {ModelRow(43, 1).Set(1, ""), "empty sequence"},
      {ModelRow(43, 1).Set(1, "1.5"), "sequence not an integer"},
      {ModelRow(43, 1).Set(10, "abc"), "value"},
      {ModelRow(43, 1).Set(4, "1e39"), "acceleration out of range"},
  };
  for (const auto& [row, what] : cases) {
    ResetStoreToProgramStart();
    ExpectConversionError(test::WithRows(test::Model1Header(), {ModelRow(43, 0).str(), row.str()}),
                          what);
    EXPECT_EQ(DataCount, 1) << what;
  }
}

// Replacing one model-1 header line turns the whole file into a format error: a wrong keyword, a
// short date, three channels, or 42 titles.
TEST_F(ParserTest, Model1HeaderFailures) {
  const std::pair<int, std::string> cases[] = {
      {1, "BEGIN 2021/03/04 06:06:07"},
      {1, "END,2021/3/4"},
      {2, "CH1,CH2,CH3"},
      {3, Row(42).Set(0, "TIME")},
  };
  for (const auto& [index, line] : cases) {
    auto header = test::Model1Header();
    header[static_cast<std::size_t>(index)] = line;
    ExpectFormatError(test::WithRows(header, {ModelRow(43, 1)}), line);
  }
}

// --- Model 2 -------------------------------------------------------------------------------

TEST_F(ParserTest, Model2Columns) {
  Row r = ModelRow(test::kModel2Fields + 1, 3, "10:00:00");
  NumberFields(r, 3, test::kModel2Fields);
  r.Set(2, "junk").Set(6, "").Set(test::kModel2Fields, "junk");
  // The group of channel c, of width 8, starts at b = 7 + 8c. Fields b and b + 1 are its error
  // columns and b + 2 to b + 7 its values. Channels 2 and 5 get an error in the first column, and
  // channels 4 and 5 in the second.
  for (int c = 0; c < 5; ++c)
    r.Set(7 + 8 * c, c == 1 || c == 4 ? "E" : "").Set(8 + 8 * c, c >= 3 ? "E" : "");
  Row last_empty = ModelRow(test::kModel2Fields, 4);
  // The second row numbers all but its last required field, which is left empty.
  NumberFields(last_empty, 3, test::kModel2Fields - 1);
  last_empty.Set(6, "");
  for (int c = 0; c < 5; ++c) last_empty.Set(7 + 8 * c, "").Set(8 + 8 * c, "");
  Load(test::WithRows(test::Model2Header(), {r, last_empty}));

  // Model 2 reports five channels and a 200 ms period.
  ExpectModelHeader(2, "Kq702X", 200, 5);
  ASSERT_EQ(DataCount, 2);
  const DATA_TYPE& d = DataBuf[0];
  EXPECT_EQ(d.time, Seconds(10, 0, 0));
  EXPECT_EQ(d.gx, FieldValue(3));
  const std::uint16_t flags[5] = {0, kFlagError1, 0, kFlagError2, kFlagError1 | kFlagError2};
  for (int c = 0; c < 5; ++c) {
    const int b = 7 + 8 * c;
    ExpectValues(d, c, FromFields(b + 2, b + 3, b + 4, b + 5, b + 6, b + 7));
    EXPECT_EQ(d.block[c].flag, flags[c]) << "channel " << c + 1;
  }
  for (int c = 5; c < 8; ++c) ExpectZeroBlock(d, c);
  // Field 46, channel 5's DXHb-4, is the last required field; empty it gives 0.
  EXPECT_EQ(DataBuf[1].block[4].val[kDxHb4], 0.0f);
  EXPECT_EQ(DataBuf[1].block[4].val[kOxHb4], FieldValue(45));
}

// For model 2, each of these is a format error: swapped start and end lines, a four-channel line,
// or 46 titles.
TEST_F(ParserTest, Model2HeaderFailures) {
  auto swapped = test::Model2Header();
  std::swap(swapped[1], swapped[2]);
  ExpectFormatError(test::WithRows(swapped, {ModelRow(47, 1)}), "swapped start and end");
  auto four = test::Model2Header();
  four[3] = "CH1,CH2,CH3,CH4";
  ExpectFormatError(test::WithRows(four, {ModelRow(47, 1)}), "four channels");
  auto short_titles = test::Model2Header();
  short_titles[4] = Row(46).Set(0, "TIME");
  ExpectFormatError(test::WithRows(short_titles, {ModelRow(47, 1)}), "46 titles");
}

// --- Models 3 and 4 ------------------------------------------------------------------------

TEST_F(ParserTest, Model3And4ShareOneLayout) {
  Row r = ModelRow(test::kModel3Fields + 1, 9, "0:01:00");
  NumberFields(r, 3, test::kModel3Fields);
  // Channel groups are 5 wide, from b = 7 + 5c: one error column b, then four values. Field 12 is
  // channel 2's error column, emptied here, and field 6 sets start mark 2.
  r.Set(2, "junk").Set(6, "S2").Set(7, "E").Set(12, "").Set(test::kModel3Fields, "junk");
  Row zeros = ModelRow(test::kModel3Fields, 10);

  // Both models' records are kept so they can be compared byte for byte at the end.
  DATA_TYPE records[2][2];
  for (int model : {3, 4}) {
    ResetStoreToProgramStart();
    Load(test::WithRows(test::Model3Header("Kq70" + std::to_string(model)), {r, zeros}));
    EXPECT_EQ(DeviceType, model);
    EXPECT_EQ(ChCount, 2);
    ASSERT_EQ(DataCount, 2);
    const DATA_TYPE& d = DataBuf[0];
    EXPECT_EQ(d.time, Seconds(0, 1, 0));
    EXPECT_EQ(d.seq, 9);
    for (int c = 0; c < 2; ++c) {
      const int b = 7 + 5 * c;
      Values v = {FieldValue(b + 1),
                  FieldValue(b + 2),
                  FieldValue(b + 3),
                  PercentOf(FieldValue(b + 4)),
                  0,
                  0,
                  0,
                  0,
                  0,
                  0};
      ExpectValues(d, c, v);
    }
    EXPECT_EQ(d.block[0].flag, kFlagError1);
    EXPECT_EQ(d.block[1].flag, 0);  // no second error column in this layout
    EXPECT_EQ(MarkRow(StartMark, 2), (std::vector<std::int32_t>{0}));
    for (int c = 2; c < 8; ++c) ExpectZeroBlock(d, c);
    ExpectZeroBlock(DataBuf[1], 0);
    ExpectZeroBlock(DataBuf[1], 1);
    records[model - 3][0] = DataBuf[0];
    records[model - 3][1] = DataBuf[1];
  }
  EXPECT_EQ(std::memcmp(&records[0], &records[1], sizeof records[0]), 0);
}

TEST_F(ParserTest, Model3SecondGroupColumnsAreNeverRead) {
  // Fields that a model-1 or model-2 layout would take as second-group values or errors.
  Row r = ModelRow(30, 1);
  // Fields 17 to 29 hold "E", which would set error bits or fail as values if they were read.
  for (int i = 17; i < 30; ++i) r.Set(i, "E");
  Load(test::WithRows(test::Model3Header(), {r}));
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(DataBuf[0].block[c].flag, 0);
    EXPECT_EQ(DataBuf[0].block[c].val[kOxHb4], 0.0f);
    EXPECT_EQ(DataBuf[0].block[c].val[kDxHb4], 0.0f);
  }
}

// --- Processing-result files ---------------------------------------------------------------

const char* const kBaseTitles =
    "TIME,SEQ,Acceleration x[G],Acceleration y[G],Acceleration z[G],EVENT";
// Each channel group adds five title fields. The second region adds three more for a width of 8,
// the ZIZI components add four for a width of 9, and with neither the width is 5. These match
// ProcRow's widths.
const char* const kMainTitles = ",ERROR,OXHb-35[mM],DXHb-35[mM],TOHb-35[mM],Sto2-35[%]";
const char* const kPairTitles = ",ERROR,OXHb-4[mM],DXHb-4[mM]";
const char* const kZiziTitles = ",OXHb-CF[mM],DXHb-CF[mM],OXHb-CS[mM],DXHb-CS[mM]";

// A result file header is six lines: conditions, device line, start, end, channel labels and
// column titles. Data starts on the seventh line.
std::vector<std::string> ProcHeader(const std::string& conditions, const std::string& device,
                                    const std::string& labels, const std::string& titles) {
  return {conditions, device, "START 2021/03/04 05:06:07", "END   2021/03/04 06:06:07",
          labels,     titles};
}

std::string Titles(int groups, const char* ext) {
  // Titles(2, "") gives 6 + 2 × 5 = 16 fields.
  std::string t = kBaseTitles;
  for (int g = 0; g < groups; ++g) t += std::string(kMainTitles) + ext;
  return t;
}

// A result row with `groups` groups of width `w`; every value names its field number.
Row ProcRow(int groups, int w, int seq, const char* event = "") {
  // Fields from 2 onward carry their field numbers. Then the event field and each group's error
  // columns are cleared; with width 8, b + 5 is the second error column.
  Row r(6 + groups * w);
  r.Set(0, "01:02:03").Set(1, std::to_string(seq));
  NumberFields(r, 2, 6 + groups * w);
  r.Set(5, event);
  for (int g = 0; g < groups; ++g) {
    const int b = 6 + g * w;
    r.Set(b, "");
    if (w == 8) r.Set(b + 5, "");
  }
  return r;
}

// A comparison result for four model-1 channels. Values go to each channel's smooth and diff
// blocks rather than its raw block, while the error columns set the flags of the raw blocks.
// Condition.source is field 1 of the conditions line, and each label CHn maps its group to channel
// n - 1.
TEST_F(ParserTest, ResultFileComparisonOfModel1) {
  Row r = ProcRow(4, 8, 12, "S0");
  r.Set(6, "E");          // CH1 first group
  r.Set(6 + 8 + 5, "E");  // CH2 second group
  Load(test::WithRows(
      ProcHeader("SOURCE,rec.csv,COMP,NORM,1,CH1234", "S/N,Kq701,RATE,100",
                 ",,,,,,CH1,,,,,,,,CH2,,,,,,,,CH3,,,,,,,,CH4", Titles(4, kPairTitles)),
      {r, ProcRow(4, 8, 13)}));
  EXPECT_TRUE(IsProcFile);
  EXPECT_FALSE(ZiziApplied);
  EXPECT_EQ(DeviceType, 1);
  EXPECT_EQ(Condition.source, "rec.csv");
  EXPECT_EQ(ChCount, 4);
  EXPECT_EQ(ResultGroupCount, 4);
  for (int g = 0; g < 4; ++g) EXPECT_EQ(ResultGroupChannel[g], g);
  ExpectHeaderTimes();
  ASSERT_EQ(DataCount, 2);  // the 7th line is the first data row

  const DATA_TYPE& d = DataBuf[0];
  ExpectHead(d, Seconds(1, 2, 3), 12, 2);
  EXPECT_EQ(MarkRow(StartMark, 0), (std::vector<std::int32_t>{0}));
  for (int c = 0; c < 4; ++c) {
    const int b = 6 + 8 * c;
    // For group c, b = 6 + 8c: b + 1 to b + 4 are the main values, b + 5 is the second error
    // column, and b + 6 and b + 7 are OX4 and DX4.
    const Values v = FromFields(b + 1, b + 2, b + 3, b + 4, b + 6, b + 7);
    ExpectValues(d, kSmoothBlock(c), v);
    ExpectValues(d, kDiffBlock(c), v);
    ExpectValues(d, c, Values{});  // raw values stay 0
  }
  EXPECT_EQ(d.block[0].flag, kFlagError1);
  EXPECT_EQ(d.block[1].flag, kFlagError2);
  EXPECT_EQ(d.block[2].flag, 0);
  // Block 9 is copied where the average display looks.
  ExpectValues(d, kSmoothAddBlock, FromFields(7, 8, 9, 10, 12, 13));
  ExpectValues(d, kDiffAddBlock, FromFields(7, 8, 9, 10, 12, 13));
  ExpectValues(d, kAddBlock, Values{});
  for (int b = 0; b < 8; ++b) EXPECT_EQ(DataBuf[1].block[b].flag, 0) << b;
}

// With model 3 the groups are 5 wide and have one error column each: the E at field 11, CH2's
// error column, sets kFlagError1 on block 1.
TEST_F(ParserTest, ResultFileComparisonOfModel3) {
  Row r = ProcRow(2, 5, 1);
  r.Set(6 + 5, "E");
  Load(test::WithRows(ProcHeader("SOURCE,rec.csv,COMP,NORM,1,CH12", "S/N,Kq703,RATE,100",
                                 ",,,,,,CH1,,,,,CH2", Titles(2, "")),
                      {r}));
  EXPECT_EQ(ChCount, 2);
  EXPECT_EQ(ResultGroupCount, 2);
  for (int c = 0; c < 2; ++c) {
    const int b = 6 + 5 * c;
    const Values v = {FieldValue(b + 1),
                      FieldValue(b + 2),
                      FieldValue(b + 3),
                      PercentOf(FieldValue(b + 4)),
                      0,
                      0,
                      0,
                      0,
                      0,
                      0};
    ExpectValues(DataBuf[0], kSmoothBlock(c), v);
    ExpectValues(DataBuf[0], kDiffBlock(c), v);
  }
  EXPECT_EQ(DataBuf[0].block[0].flag, 0);
  EXPECT_EQ(DataBuf[0].block[1].flag, kFlagError1);
}

// Titles with the four ZIZI columns make each group 9 wide and set ZiziApplied. A later wearable
// Open clears both ZiziApplied and IsProcFile.
TEST_F(ParserTest, ResultFileWithZiziColumns) {
  Row r = ProcRow(4, 9, 1);
  r.Set(6 + 9, "E");  // CH2
  Load(test::WithRows(
      ProcHeader("SOURCE,rec.csv,COMP,DIFF,3,CH1234", "S/N,Kq701,RATE,100",
                 ",,,,,,CH1,,,,,,,,,CH2,,,,,,,,,CH3,,,,,,,,,CH4", Titles(4, kZiziTitles)),
      {r}));
  EXPECT_TRUE(ZiziApplied);
  EXPECT_EQ(ChCount, 4);
  ASSERT_EQ(DataCount, 1);
  const DATA_TYPE& d = DataBuf[0];
  for (int c = 0; c < 4; ++c) {
    const int b = 6 + 9 * c;
    const Values v = ZiziGroupValues(b);
    ExpectValues(d, kSmoothBlock(c), v);
    ExpectValues(d, kDiffBlock(c), v);
  }
  EXPECT_EQ(d.block[1].flag, kFlagError1 | kFlagError2);
  EXPECT_EQ(d.block[0].flag, 0);

  // The next Open starts without ZIZI components.
  Load(WearableText(1, 100, {WearableRow(1).str()}));
  EXPECT_FALSE(ZiziApplied);
  EXPECT_FALSE(IsProcFile);
}

// Model 3 groups are otherwise 5 wide, but the ZIZI titles make them 9 wide, so the second group
// starts at field 15.
TEST_F(ParserTest, ResultFileZiziColumnsOutrankTheModel3Width) {
  Load(test::WithRows(ProcHeader("SOURCE,rec.csv,COMP,NORM,1,CH12", "S/N,Kq703,RATE,100",
                                 ",,,,,,CH1,,,,,,,,,CH2", Titles(2, kZiziTitles)),
                      {ProcRow(2, 9, 1)}));
  EXPECT_TRUE(ZiziApplied);
  const int b = 6 + 9;  // second group
  const Values v = ZiziGroupValues(b);
  ExpectValues(DataBuf[0], kSmoothBlock(1), v);
}

// Only two things are required: Open either loads or reports a format error, and ChCount ends
// between 0 and 8. The row and the titles are sized for at least one group.
TEST_F(ParserTest, ResultFileOddChannelLabelsAreHandledSafely) {
  // Save never writes these; whatever the reader makes of them, it must stay inside the
  // channel tables.
  const std::pair<std::string, int> cases[] = {
      {",,,,,,CH0", 1},
      {",,,,,,CH9", 1},
      {",,,,,,,,", 0},
      {",,,,,,CH1,,,,,,,,CH2,,,,,,,,CH3,,,,,,,,CH4,,,,,,,,CH5,,,,,,,,CH6,,,,,,,,CH7,,,,,,,,CH8,,,,,"
       ",,,CH1,,,,,,,,CH2",
       10},
  };
  for (const auto& [labels, groups] : cases) {
    ResetStoreToProgramStart();
    ScriptedUi ui;
    const OpenResult r =
        OpenText(test::WithRows(ProcHeader("SOURCE,rec.csv,COMP,NORM,1,CH1", "S/N,Kq70,RATE,100",
                                           labels, Titles(std::max(groups, 1), kPairTitles)),
                                {ProcRow(std::max(groups, 1), 8, 1)}),
                 ui);
    EXPECT_TRUE(r == OpenResult::kLoaded || r == OpenResult::kFormatError) << labels;
    EXPECT_GE(ChCount, 0) << labels;
    EXPECT_LE(ChCount, 8) << labels;
  }
}

// An average result file, with ADD in its conditions and label, has one group, and the model-3
// device gives ChCount 2. The group's values from fields 7 to 10 are expected in four blocks at
// once, while two blocks stay zero.
TEST_F(ParserTest, ResultFileAverageOfModel3) {
  Row r = ProcRow(1, 5, 1);
  ASSERT_EQ(r.f.size(), 11u);
  Load(test::WithRows(ProcHeader("SOURCE,rec.csv,ADD,NORM,1,CH12", "S/N,Kq703,RATE,100",
                                 ",,,,,,ADD", Titles(1, "")),
                      {r}));
  EXPECT_EQ(ResultGroupCount, 1);
  EXPECT_EQ(ResultGroupChannel[0], 0);
  EXPECT_EQ(ChCount, 2);
  ASSERT_EQ(DataCount, 1);
  const Values v = {
      FieldValue(7), FieldValue(8), FieldValue(9), PercentOf(FieldValue(10)), 0, 0, 0, 0, 0, 0};
  for (int b : {9, 17, 18, 26}) ExpectValues(DataBuf[0], b, v);
  for (int b : {10, 19}) ExpectValues(DataBuf[0], b, Values{});
}

// For a wearable device, the channel count of an average file is the highest channel listed in the
// last field of the conditions line: CH25 gives 5.
TEST_F(ParserTest, ResultFileAverageOfWearableTakesHighestListedChannel) {
  Load(test::WithRows(ProcHeader("SOURCE,rec.csv,ADD,NORM,1,CH25", "S/N,Kq70,RATE,100", ",,,,,,ADD",
                                 Titles(1, kPairTitles)),
                      {ProcRow(1, 8, 1)}));
  EXPECT_EQ(DeviceType, -1);
  EXPECT_EQ(ChCount, 5);
  ExpectValues(DataBuf[0], kSmoothBlock(0), FromFields(7, 8, 9, 10, 12, 13));
}

// A single CH3 label maps the group to channel index 2 and sets ChCount to 3. Only that channel's
// smooth and diff blocks are filled.
TEST_F(ParserTest, ResultFileComparisonOfWearableSingleChannel) {
  Load(test::WithRows(ProcHeader("SOURCE,rec.csv,COMP,NORM,1,CH3", "S/N,Kq70,RATE,100", ",,,,,,CH3",
                                 Titles(1, kPairTitles)),
                      {ProcRow(1, 8, 1)}));
  EXPECT_EQ(ResultGroupCount, 1);
  EXPECT_EQ(ResultGroupChannel[0], 2);
  EXPECT_EQ(ChCount, 3);
  const DATA_TYPE& d = DataBuf[0];
  const Values v = FromFields(7, 8, 9, 10, 12, 13);
  ExpectValues(d, kSmoothBlock(2), v);
  ExpectValues(d, kDiffBlock(2), v);
  for (int b : {9, 10, 18, 19, 17, 26}) ExpectValues(d, b, Values{});
}

// " 65.43" with a leading blank converts, and StO2 is stored as its fraction in both blocks.
TEST_F(ParserTest, ResultFileStO2IsStoredAsFraction) {
  Row r = ProcRow(1, 5, 1).Set(10, " 65.43");
  Load(test::WithRows(ProcHeader("SOURCE,rec.csv,ADD,NORM,1,CH12", "S/N,Kq704,RATE,100",
                                 ",,,,,,ADD", Titles(1, "")),
                      {r}));
  EXPECT_EQ(DataBuf[0].block[9].val[kStO235], 65.43f / 100.0f);
  EXPECT_EQ(DataBuf[0].block[18].val[kStO235], 65.43f / 100.0f);
}

// A "---,LOST" line between rows 10 and 12 is stored like a malformed row: a copy of the previous
// record with seq 11 and the reset mark. Row 12 is then read as written.
TEST_F(ParserTest, ResultFileGapLineBecomesAReplacementRecord) {
  Load(test::WithRows(ProcHeader("SOURCE,rec.csv,ADD,NORM,1,CH12", "S/N,Kq703,RATE,100",
                                 ",,,,,,ADD", Titles(1, "")),
                      {ProcRow(1, 5, 10), "---,LOST", ProcRow(1, 5, 12)}));
  ASSERT_EQ(DataCount, 3);
  DATA_TYPE expect = DataBuf[0];
  expect.seq = 11;
  expect.block[0].flag |= kFlagReset;
  const DATA_TYPE second = DataBuf[1];
  EXPECT_EQ(std::memcmp(&second, &expect, sizeof expect), 0);
  EXPECT_EQ(DataBuf[2].seq, 12);
  EXPECT_EQ(DataBuf[2].block[0].flag, 0);
}

TEST_F(ParserTest, ResultFileHeaderFailures) {
  const std::string avg3 = "SOURCE,rec.csv,ADD,NORM,1,CH12";
  const std::string dev3 = "S/N,Kq703,RATE,100";
  const auto good = ProcHeader(avg3, dev3, ",,,,,,ADD", Titles(1, ""));
  auto swapped = good;
  std::swap(swapped[2], swapped[3]);
  auto wide = good;
  const std::string& w = test::kWide;
  wide[2] = test::Repeat(w, 6) + "2021" + w + "03" + w + "04" + w + "05" + w + "06" + w + "07" + w;
  struct Case {
    std::vector<std::string> header;
    const char* what;
  };
  const Case cases[] = {
      {ProcHeader("SOURCE,rec.csv,COMP,NORM,1,CH12345", "S/N,Kq702,RATE,100",
                  ",,,,,,CH1,,,,,,,,CH2,,,,,,,,CH3,,,,,,,,CH4", Titles(4, kPairTitles)),
       "model 2 with four labels"},
      {ProcHeader(avg3, dev3, ",,,,,,CH1,,,,,CH2", Titles(1, "")), "average file with two labels"},
      {ProcHeader(avg3, dev3, ",,,,,,ADD", "TIME,SEQ,a,b,c,d,e"), "titles of 7 fields"},
      {ProcHeader(avg3, dev3, ",,,,,,ADD", "time" + Titles(1, "").substr(4)), "no TIME"},
      {swapped, "swapped start and end"},
      {wide, "no second form"},
  };
  // The good header loads first, showing that each case fails only through its one change. The
  // changes are a label count wrong for the device, titles of 7 fields, a lower-case time title,
  // swapped dates, and the double-byte date form.
  Load(test::WithRows(good, {ProcRow(1, 5, 1)}));
  for (const auto& c : cases)
    ExpectFormatError(test::WithRows(c.header, {ProcRow(1, 5, 1)}), c.what);
}

// A channel label with no digit after CH is a conversion error, not a format error.
TEST_F(ParserTest, ResultFileChannelLabelWithoutDigitIsAConversionError) {
  ExpectConversionError(
      test::WithRows(ProcHeader("SOURCE,rec.csv,COMP,NORM,1,CH12", "S/N,Kq703,RATE,100",
                                ",,,,,,CHx,,,,,CH2", Titles(2, "")),
                     {ProcRow(2, 5, 1)}),
      "CHx");
}

}  // namespace
}  // namespace lumetra
