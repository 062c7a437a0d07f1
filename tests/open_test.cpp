// File > Open's read loop: what ends a read, how malformed rows are replaced, what is reported.
#include "ingest/open.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <regex>

#include "ingest/line_pipeline.h"
#include "ingest/open_command.h"
#include "permissions.h"
#include "store/controls.h"
#include "store/store.h"
#include "store/view_state.h"
#include "test_util.h"

namespace lumetra {
namespace {

using test::Lines;
using test::ModelRow;
using test::OpenText;
using test::Row;
using test::ScriptedUi;
using test::WearableRow;
using test::WearableText;

// The store, marks and view values these tests read are program-wide, so each test starts from
// ResetStoreToProgramStart. Tests that loop over cases call it again inside the loop wherever one
// case would otherwise see the records of the last.
class OpenTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetStoreToProgramStart(); }
};

// memcmp compares every byte of the record, padding included, so this is stricter than a
// field-by-field check. A replacement must be an exact byte copy apart from the changes the caller
// makes, and 0.0f and -0.0f count as different.
bool SameRecord(const DATA_TYPE& a, const DATA_TYPE& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The previous record with the next sequence number and the reset mark, nothing else changed.
void ExpectReplacementOf(int index, int previous) {
  DATA_TYPE expect = DataBuf[previous];
  // The sequence number counts on from the copied record: copying record 0 with seq 250 into index
  // 3 expects seq 253.
  expect.seq += index - previous;
  // Only block 0 gets the reset mark. It is ORed in, so any error bits the copied record already
  // had stay set.
  expect.block[0].flag |= kFlagReset;
  EXPECT_TRUE(SameRecord(DataBuf[index], expect))
      << "record " << index << ": seq " << DataBuf[index].seq << " flag "
      << DataBuf[index].block[0].flag;
}

// A 13-field row after a good one is replaced by a copy of the good record, with its sequence
// number counted on and the reset mark added, and no message is shown. The row after it is read as
// written: seq 7 with flag 0 shows the reset mark is not carried onto the next good row.
TEST_F(OpenTest, MalformedRowAfterAGoodOneIsReplacedAndReadingGoesOn) {
  Row good = WearableRow(5, "0:00:01");
  // Fields 3 to 13 get distinct non-zero values, so the byte comparison can tell a real copy of
  // this record from a record of zeros.
  test::NumberFields(good, 3, 13);
  Row short_row = WearableRow(99, "0:00:02");
  short_row.f.pop_back();  // 13 fields
  ScriptedUi ui;
  // Malformed rows are replaced silently: the result stays kLoaded and no message is queued.
  ASSERT_EQ(OpenText(WearableText(2, 100, {good, short_row, WearableRow(7, "0:00:03")}), ui),
            OpenResult::kLoaded);
  EXPECT_TRUE(ui.messages.empty());
  ASSERT_EQ(DataCount, 3);
  ExpectReplacementOf(1, 0);
  EXPECT_EQ(DataBuf[2].seq, 7);
  EXPECT_EQ(DataBuf[2].block[0].flag, 0);
}

// A 5-field row, a one-field row "x" and another 5-field row in a row are each replaced. Every
// replacement equals record 0 with the reset mark and the sequence number counting on: 251, 252,
// 253.
TEST_F(OpenTest, ConsecutiveMalformedRowsCountOn) {
  Row bad(5);
  ScriptedUi ui;
  ASSERT_EQ(OpenText(WearableText(1, 100, {WearableRow(250, "0:00:01"), bad, "x", bad}), ui),
            OpenResult::kLoaded);
  ASSERT_EQ(DataCount, 4);
  for (int i = 1; i < 4; ++i) ExpectReplacementOf(i, 0);
  EXPECT_EQ(DataBuf[3].seq, 253);
}

// One row layout per format, so a single test can run the same checks over every format.
struct FormatCase {
  const char* name;
  std::vector<std::string> header;
  int fields;     // fields of a complete data row
  int first_col;  // a column that must be read in this format (time or event column aside)
};

// model4 reuses the model-3 header with another device id, so its field count and read column are
// those of model 3.
std::vector<FormatCase> Formats() {
  return {
      {"wearable", test::WearableHeader(1, 100), 14, 3},
      {"model1", test::Model1Header(), test::kModel1Fields, 42},
      {"model2", test::Model2Header(), test::kModel2Fields, 46},
      {"model3", test::Model3Header(), test::kModel3Fields, 16},
      {"model4", test::Model3Header("Kq704"), test::kModel3Fields, 16},
  };
}

Row GoodRow(const FormatCase& f, int seq) {
  // The wearable layout is told apart by its 14 fields; it has no error column, so only its field
  // 3 gets a value.
  if (f.fields == 14) return WearableRow(seq, "0:00:01").Set(3, "1.25");
  // Model rows also get "E" in field 7, the first error column of channel 1 in the model layouts,
  // so the replacement check covers flags copied from the good record.
  return ModelRow(f.fields, seq, "0:00:01").Set(7, "E").Set(f.first_col, "1.25");
}

// The same one-field-short row is treated two ways. When a good row comes before it, it is
// replaced. When it is the first data row there is no record to copy, so it is refused as a format
// error and nothing is loaded.
TEST_F(OpenTest, RowOneFieldShortIsReplacedOrRefusedAsFirstRow) {
  for (const auto& f : Formats()) {
    SCOPED_TRACE(f.name);
    const Row good = GoodRow(f, 41);
    Row short_row = GoodRow(f, 90);
    short_row.f.pop_back();

    // Reset per format, since SetUp runs only once for the whole loop.
    ResetStoreToProgramStart();
    ScriptedUi ui;
    ASSERT_EQ(OpenText(test::WithRows(f.header, {good, short_row, good}), ui), OpenResult::kLoaded);
    EXPECT_TRUE(ui.messages.empty());
    ASSERT_EQ(DataCount, 3);
    // Model rows keep their error bits beside the reset mark.
    ExpectReplacementOf(1, 0);
    // Seq 41 on the third record shows that the row after the replacement is read as written, not
    // counted on from the replacement.
    EXPECT_EQ(DataBuf[2].seq, 41);

    ScriptedUi ui2;
    EXPECT_EQ(OpenText(test::WithRows(f.header, {short_row, good}), ui2), OpenResult::kFormatError);
    ASSERT_EQ(ui2.messages.size(), 1u);
    EXPECT_EQ(ui2.messages[0].title, "ERROR");
    EXPECT_EQ(ui2.messages[0].text, "Data format error.");
    // A format error leaves an empty store rather than the records of the first open in this loop.
    EXPECT_EQ(DataCount, 0);
  }
}

// A line before the header is accepted when it has six fields, and the file still loads as a
// wearable recording, DeviceType -1. With three fields the whole file becomes a format error.
TEST_F(OpenTest, LinesBeforeTheHeaderNeedSixFields) {
  ScriptedUi ui;
  auto lines = test::WearableHeader(1, 100);
  lines.insert(lines.begin(), "exported,by,some,tool,on,today");
  lines.push_back(WearableRow(1));
  EXPECT_EQ(OpenText(Lines(lines), ui), OpenResult::kLoaded);
  EXPECT_EQ(DataCount, 1);
  EXPECT_EQ(DeviceType, -1);

  lines[0] = "exported,by,tool";
  EXPECT_EQ(OpenText(Lines(lines), ui), OpenResult::kFormatError);
  EXPECT_EQ(DataCount, 0);
  EXPECT_EQ(ui.messages.back().text, "Data format error.");
}

// An empty line stops the read whether it is bare or holds only the carriage return of a CRLF line
// end. The two rows after it are never loaded, and no message is shown.
TEST_F(OpenTest, EmptyLineEndsTheRead) {
  for (const char* empty : {"", "\r"}) {
    ResetStoreToProgramStart();
    ScriptedUi ui;
    auto lines = test::WearableHeader(1, 100);
    lines.push_back(WearableRow(1));
    lines.push_back(WearableRow(2));
    std::string text = Lines(lines) + empty + "\n" + Lines({WearableRow(3), WearableRow(4)});
    EXPECT_EQ(OpenText(text, ui), OpenResult::kLoaded);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(DataCount, 2);
  }
}

// Each case yields kEmpty with no message and an empty store, because no data row is ever reached.
// The reasons are: no lines at all, an empty first line, no recognised header, a header cut short
// by an empty line, or a header with no row after it.
TEST_F(OpenTest, FilesThatLoadNothingWithoutAMessage) {
  auto cut_header = test::WearableHeader(1, 100);
  // An empty third line cuts the wearable header before its data row.
  cut_header.insert(cut_header.begin() + 2, "");
  cut_header.push_back(WearableRow(1));
  const std::pair<std::string, const char*> cases[] = {
      {"", "empty file"},
      {"\r\n" + WearableText(1, 100, {WearableRow(1)}), "empty first line"},
      {Lines({"a,b,c,d,e,f", "1,2,3,4,5,6,7"}), "no recognised header"},
      {Lines(cut_header), "empty line inside the header"},
      {Lines(test::WearableHeader(1, 100)), "header only"},
  };
  for (const auto& [text, what] : cases) {
    ScriptedUi ui;
    EXPECT_EQ(OpenText(text, ui), OpenResult::kEmpty) << what;
    EXPECT_TRUE(ui.messages.empty()) << what;
    EXPECT_EQ(DataCount, 0) << what;
  }
}

// The last row has no line end at all; it must still count, giving 2 records.
TEST_F(OpenTest, LastRowWithoutLineEndIsRead) {
  ScriptedUi ui;
  std::string text = WearableText(1, 100, {WearableRow(1)}) + WearableRow(2).str();
  EXPECT_EQ(OpenText(text, ui), OpenResult::kLoaded);
  EXPECT_EQ(DataCount, 2);
}

// Each case first loads a four-channel file and sets the cursor and status bar, then tries to open
// a path that cannot be read: a missing file, a directory, and a file with no permission bits. The
// failed open must return kNotOpened with errno naming the cause. The loaded records, channel,
// cursor and status text must stay as they were.
TEST_F(OpenTest, FileThatCannotBeOpenedChangesNothing) {
  test::TempDir dir;
  const std::string unreadable =
      dir.Write("unreadable.csv", WearableText(1, 100, {WearableRow(1)}));
  // Mode 0 removes every permission bit, so opening fails with EACCES for any user bound by file
  // permissions.
  ASSERT_EQ(chmod(unreadable.c_str(), 0), 0);
  std::filesystem::create_directory(dir.File("folder.csv"));
  const std::pair<std::string, int> cases[] = {
      {dir.File("missing.csv"), ENOENT}, {dir.File("folder.csv"), EISDIR}, {unreadable, EACCES}};
  for (const auto& [path, error] : cases) {
    SCOPED_TRACE(path);
    ScriptedUi ui;
    ASSERT_EQ(OpenText(WearableText(4, 100, {WearableRow(1), WearableRow(2)}), ui),
              OpenResult::kLoaded);
    const DATA_TYPE first = DataBuf[0];
    CursorIndex = 12;
    StatusBarText = "FileName[ rec.csv ]";

    test::PermissionsApply permissions;  // root too
    ASSERT_TRUE(permissions.ok());
    // Cleared so that the errno checked below can only come from this open.
    errno = 0;
    EXPECT_EQ(OpenRecording(path, ui), OpenResult::kNotOpened);
    EXPECT_EQ(errno, error);  // the batch command names it
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(DataCount, 2);
    EXPECT_EQ(DeviceType, -1);
    EXPECT_EQ(FileCh, 4);
    EXPECT_EQ(CursorIndex, 12);
    EXPECT_EQ(StatusBarText, "FileName[ rec.csv ]");
    EXPECT_TRUE(SameRecord(DataBuf[0], first));
  }
}

// Opening a second file resets the view: cursor at -1, vertical offset 0, one sample per pixel,
// empty status text, and every start and end mark of the first file cleared. ZiziKs[0] is expected
// to keep the value set here, so it is not part of this reset.
TEST_F(OpenTest, OpenResetsTheViewAndTheMarksOfThePreviousFile) {
  ScriptedUi ui;
  ASSERT_EQ(
      OpenText(
          WearableText(1, 100, {WearableRow(1).Set(0, "START 1"), WearableRow(2).Set(0, "END 1")}),
          ui),
      OpenResult::kLoaded);
  // START 1 on row 0 gave event 1 a start mark at record 0, so the later all -1 check is not
  // trivially true.
  ASSERT_EQ(StartMark[1][0], 0);
  CursorIndex = 5;
  VertOffset = 3;
  SamplesPerPixel = 4;
  StatusBarText = "old";
  ZiziKs[0] = 0.5f;

  ASSERT_EQ(OpenText(WearableText(1, 100, {WearableRow(1)}), ui), OpenResult::kLoaded);
  EXPECT_EQ(CursorIndex, -1);
  EXPECT_EQ(VertOffset, 0);
  EXPECT_EQ(SamplesPerPixel, 1);
  EXPECT_EQ(StatusBarText, "");
  EXPECT_EQ(ZiziKs[0], 0.5f);
  for (int n = 0; n < kEvents; ++n)
    for (int s = 0; s < kMarkSlots; ++s) {
      ASSERT_EQ(StartMark[n][s], -1);
      ASSERT_EQ(EndMark[n][s], -1);
    }
}

TEST_F(OpenTest, ChannelsTheFileDoesNotHoldStayZeroAfterAnEarlierFile) {
  // The first file fills channel 1; the second holds only channel 2.
  Row ch1 = WearableRow(1);
  // Channel 1 values land in block 0, and numbering the fields makes them non-zero, so a block 0
  // left filled in after the second open would show.
  test::NumberFields(ch1, 3, 13);
  ScriptedUi ui;
  ASSERT_EQ(OpenText(WearableText(1, 100, {ch1, ch1}), ui), OpenResult::kLoaded);
  ASSERT_EQ(OpenText(WearableText(2, 100, {WearableRow(1).Set(6, "2.5"), WearableRow(2)}), ui),
            OpenResult::kLoaded);
  // The second file's channel 2 goes to block 1, 2.5 from field 6 in its first row. Block 0 of
  // both its records must be all zeros, not the first file's values.
  for (int i = 0; i < 2; ++i)
    for (int s = 0; s < kSeries; ++s) EXPECT_EQ(DataBuf[i].block[0].val[s], 0.0f) << i << "/" << s;
  EXPECT_EQ(DataBuf[0].block[1].val[0], 2.5f);
}

// Does `text` contain `number` as a whole number (not as part of a longer one)?
bool NamesNumber(const std::string& text, int number) {
  return std::regex_search(text, std::regex("(^|[^0-9])" + std::to_string(number) + "([^0-9]|$)"));
}

TEST_F(OpenTest, ConversionErrorEndsTheReadKeepingEarlierRows) {
  ScriptedUi ui;
  // Header lines 1 to 5, rows on lines 6 to 9; line 9 fails.
  const std::string text = WearableText(1, 100,
                                        {WearableRow(1), WearableRow(2), WearableRow(3),
                                         WearableRow(4).Set(4, "0.5q"), WearableRow(5)});
  EXPECT_EQ(OpenText(text, ui), OpenResult::kConversionError);
  EXPECT_EQ(DataCount, 3);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].text.find("0.5q"), std::string::npos) << ui.messages[0].text;
  EXPECT_TRUE(NamesNumber(ui.messages[0].text, 9)) << ui.messages[0].text;
}

TEST_F(OpenTest, ConversionErrorDropsTheMarkOfTheRowItEnded) {
  ScriptedUi ui;
  // The event column is read before the failing value: the row's end mark was already noted.
  const std::string text = WearableText(
      1, 100, {WearableRow(1).Set(0, "START 1"), WearableRow(2).Set(0, "END 1").Set(7, "0.5q")});
  EXPECT_EQ(OpenText(text, ui), OpenResult::kConversionError);
  // Only row 1 is kept; its start mark stays, but the end mark noted for the failed row is taken
  // back, leaving -1.
  ASSERT_EQ(DataCount, 1);
  EXPECT_EQ(StartMark[1][0], 0);
  EXPECT_EQ(EndMark[1][0], -1);
}

TEST_F(OpenTest, ConversionErrorInAHeaderLine) {
  ScriptedUi ui;
  auto lines = test::WearableHeader(1, 100);
  lines[3] = "1,1x0";
  lines.push_back(WearableRow(1));
  EXPECT_EQ(OpenText(Lines(lines), ui), OpenResult::kConversionError);
  EXPECT_EQ(DataCount, 0);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].text.find("1x0"), std::string::npos) << ui.messages[0].text;
  EXPECT_TRUE(NamesNumber(ui.messages[0].text, 4)) << ui.messages[0].text;
}

TEST_F(OpenTest, ConversionErrorShowsTheRowsReadBeforeIt) {
  test::TempDir dir;
  ScriptedUi ui;
  ASSERT_EQ(
      OpenCommand(dir.Write("first.csv",
                            WearableText(1, 100, {WearableRow(1), WearableRow(2), WearableRow(3)})),
                  ui),
      OpenResult::kLoaded);
  // The count label shows the record count with the 100 ms period from the header.
  ASSERT_EQ(Controls.CountLabel2, "3 (100[ms])");

  Row row = WearableRow(1);
  // Numbered fields give the second file non-zero values, and its two good rows are the same. So
  // the smoothed value of record 0 can equal the raw one only if it was worked out from this file,
  // not left from the first.
  test::NumberFields(row, 3, 13);
  const std::string second =
      dir.Write("second.csv", WearableText(1, 100, {row, row, WearableRow(3).Set(5, "zz")}));
  EXPECT_EQ(OpenCommand(second, ui), OpenResult::kConversionError);
  // The two rows before the failing third row stay loaded.
  EXPECT_EQ(DataCount, 2);
  // The two rows before the failing line are shown like any loaded recording: never with the
  // previous file's labels and derived signals.
  EXPECT_EQ(StatusBarText, "FileName[ second.csv ]    DeviceID[ Kq70 ]");
  EXPECT_EQ(Controls.CountLabel2, "2 (100[ms])");
  EXPECT_EQ(DataBuf[0].block[kSmoothBlock(0)].val[0], DataBuf[0].block[0].val[0]);
  EXPECT_TRUE(Controls.S1.enabled);
}

// A conversion error on the first data row leaves nothing to show. The store is empty, and the
// previous file's labels, the S1 control and the status text are cleared rather than left in
// place.
TEST_F(OpenTest, ConversionErrorOnTheFirstRowLeavesAnEmptyStore) {
  test::TempDir dir;
  ScriptedUi ui;
  ASSERT_EQ(OpenCommand(
                dir.Write("first.csv", WearableText(1, 100, {WearableRow(1), WearableRow(2)})), ui),
            OpenResult::kLoaded);
  const std::string bad = dir.Write("bad.csv", WearableText(1, 100, {WearableRow(1).Set(5, "zz")}));
  EXPECT_EQ(OpenCommand(bad, ui), OpenResult::kConversionError);
  EXPECT_EQ(DataCount, 0);
  EXPECT_FALSE(Controls.RecordingLabels.visible);
  EXPECT_FALSE(Controls.S1.enabled);
  EXPECT_EQ(StatusBarText, "");
}

// A wearable file of `rows` minimal data rows at 100 ms, built in memory.
std::string LongWearableFile(int rows) {
  // Each row is ",h:mm:ss,seq" followed by eleven empty fields, 14 fields in all. Row i sits at i
  // / 10 seconds, ten rows per second to match the 100 ms period: row 36125 is 3612 s, "1:00:12".
  std::string text = Lines(test::WearableHeader(1, 100));
  // About 32 bytes per row are reserved up front, so the string does not keep growing over tens of
  // thousands of rows.
  text.reserve(text.size() + static_cast<std::size_t>(rows) * 32);
  char line[64];
  for (int i = 0; i < rows; ++i) {
    const int s = i / 10;
    const int n = std::snprintf(line, sizeof line, ",%d:%02d:%02d,%d,,,,,,,,,,,\n", s / 3600,
                                s / 60 % 60, s % 60, i);
    text.append(line, static_cast<std::size_t>(n));
  }
  return text;
}

TEST_F(OpenTest, LongFileStopsAtItsEmptyLine) {
  // 70001 rows, then an empty CRLF line and two more rows: exactly the first 70001 are expected,
  // the last with seq 70000.
  const std::string text =
      LongWearableFile(70001) + "\r\n" + Lines({WearableRow(1), WearableRow(2)});
  ScriptedUi ui;
  EXPECT_EQ(OpenText(text, ui), OpenResult::kLoaded);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(DataCount, 70001);
  EXPECT_EQ(DataBuf[70000].seq, 70000);
}

TEST_F(OpenTest, ConversionErrorDeepInALongFileNamesItsLine) {
  // Header lines 1 to 5, rows on lines 6 to 25005; line 25006 fails; many rows follow.
  std::string text = LongWearableFile(25000) + WearableRow(1).Set(5, "7x5").str() + "\n";
  // The second long file is appended without its header lines, so its 25000 rows follow the
  // failing line; none of them may be loaded.
  text += LongWearableFile(25000).substr(Lines(test::WearableHeader(1, 100)).size());
  ScriptedUi ui;
  EXPECT_EQ(OpenText(text, ui), OpenResult::kConversionError);
  EXPECT_EQ(DataCount, 25000);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_TRUE(NamesNumber(ui.messages[0].text, 25006)) << ui.messages[0].text;
}

TEST_F(OpenTest, FullStoreStopsTheReadWithAMessage) {
  // kMaxRecords rows at ten per second end at 23:59:59, as the checks below expect.
  std::string text = LongWearableFile(kMaxRecords);
  test::TempDir dir;
  {
    // Exactly full, with no further row: the message comes all the same.
    ScriptedUi ui;
    EXPECT_EQ(OpenRecording(dir.Write("full.csv", text), ui), OpenResult::kLoaded);
    ASSERT_EQ(DataCount, kMaxRecords);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "ERROR");
    EXPECT_EQ(ui.messages[0].text, "Unable to read anymore.");
    EXPECT_EQ(DataBuf[kMaxRecords - 1].seq, kMaxRecords - 1);
    EXPECT_EQ(DataBuf[kMaxRecords - 1].time, test::Seconds(23, 59, 59));
    // The end time is the start time plus the last record's elapsed time.
    EXPECT_EQ(EndTime, StartTime + test::Seconds(23, 59, 59));
  }
  {
    // Rows beyond the capacity are not read at all, not even to find a fault in them.
    text += ",0:00:00,1,bad,,,,,,,,,,\n";
    // The extra row's "bad" acceleration would be a conversion error if it were read. The result
    // staying kLoaded, with only the full-store message, shows that it is not read.
    ScriptedUi ui;
    EXPECT_EQ(OpenRecording(dir.Write("more.csv", text), ui), OpenResult::kLoaded);
    EXPECT_EQ(DataCount, kMaxRecords);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Unable to read anymore.");
  }
}

// --- Cut lines, byte order marks and UTF-16 ------------------------------------------------

// Rows 0 .. count-1 of channel 1; row `padded` is filled with blanks to `length` characters.
std::vector<std::string> PaddedRows(int count, int padded, std::size_t length) {
  // Every row carries 0.5 in field 3, and the padded row is lengthened with blanks at its end
  // until its line reaches the given length.
  std::vector<std::string> rows;
  for (int i = 0; i < count; ++i) {
    std::string row = WearableRow(i).Set(3, "0.5").str();
    if (i == padded) row.resize(length, ' ');
    rows.push_back(row);
  }
  return rows;
}

TEST_F(OpenTest, RowAsLongAsTheLineLimitDoesNotEndTheRecording) {
  ScriptedUi ui;
  // A row exactly kCapacity characters long must fit the line buffer. All 500 rows load without a
  // message, so the long row neither cuts nor ends the recording.
  const std::size_t limit = LINE_BUFF_TYPE::kCapacity;
  ASSERT_EQ(OpenText(WearableText(1, 100, PaddedRows(500, 5, limit)), ui), OpenResult::kLoaded);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(DataCount, 500);
  EXPECT_EQ(DataBuf[499].seq, 499);
}

TEST_F(OpenTest, ConversionErrorAfterACutLineNamesTheLineOfTheFile) {
  // Header lines 1 to 5, rows from line 6; line 7 is longer than the limit and read in two
  // pieces; line 9 fails.
  auto rows = PaddedRows(5, 1, LINE_BUFF_TYPE::kCapacity + 300);
  rows[3] = WearableRow(3).Set(3, "0.5").Set(5, "7x5").str();
  ScriptedUi ui;
  EXPECT_EQ(OpenText(WearableText(1, 100, rows), ui), OpenResult::kConversionError);
  ASSERT_EQ(ui.messages.size(), 1u);
  // rfind with position 0 is a starts-with check: the message must begin with the file's line
  // number, 9, not a count of the pieces read.
  EXPECT_EQ(ui.messages[0].text.rfind("Line 9: ", 0), 0u) << ui.messages[0].text;
}

// The same text with and without a UTF-8 byte order mark must load into byte-identical records, so
// the mark is dropped before the first header line is matched.
TEST_F(OpenTest, ByteOrderMarkBeforeTheFirstLineIsSkipped) {
  const std::string text = WearableText(2, 100, {WearableRow(1), WearableRow(2), WearableRow(3)});
  ScriptedUi ui;
  ASSERT_EQ(OpenText(text, ui), OpenResult::kLoaded);
  // Copied out because the second open overwrites DataBuf.
  const std::vector<DATA_TYPE> plain(DataBuf, DataBuf + DataCount);
  ResetStoreToProgramStart();
  ASSERT_EQ(OpenText("\xEF\xBB\xBF" + text, ui), OpenResult::kLoaded);
  EXPECT_TRUE(ui.messages.empty());
  ASSERT_EQ(DataCount, 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(SameRecord(DataBuf[i], plain[static_cast<std::size_t>(i)])) << i;
}

// Each byte of `text` followed (little-endian) or preceded (big-endian) by a zero byte.
std::string Utf16(const std::string& text, bool big_endian, bool mark) {
  // The two prefixes are the UTF-16 byte order marks for big- and little-endian order.
  std::string out = mark ? (big_endian ? "\xFE\xFF" : "\xFF\xFE") : "";
  for (char c : text) {
    if (big_endian) out += '\0';
    out += c;
    if (!big_endian) out += '\0';
  }
  return out;
}

// Three inputs must all be refused with the UTF-16 message: little-endian text with a byte order
// mark, big-endian text with one, and little-endian text without one.
TEST_F(OpenTest, Utf16FileSaysSo) {
  const std::string text = test::WithRows(
      test::Model3Header(),
      {ModelRow(test::kModel3Fields, 1).str(), ModelRow(test::kModel3Fields, 2).str()});
  for (const auto& [big_endian, mark] : {std::pair{false, true}, {true, true}, {false, false}}) {
    SCOPED_TRACE(std::to_string(big_endian) + std::to_string(mark));
    test::TempDir dir;
    ScriptedUi ui;
    // A good file is loaded first, so the test also shows that the refused file clears it.
    ASSERT_EQ(OpenCommand(dir.Write("first.csv", text), ui), OpenResult::kLoaded);
    EXPECT_EQ(OpenCommand(dir.Write("wide.csv", Utf16(text, big_endian, mark)), ui),
              OpenResult::kFormatError);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "ERROR");
    EXPECT_EQ(ui.messages[0].text,
              "The file is UTF-16 text. Save it as CSV in UTF-8 and open it again.");
    // As after any format error: nothing of the earlier recording is left on show.
    EXPECT_EQ(DataCount, 0);
    EXPECT_FALSE(Controls.S1.enabled);
  }
}

// --- Rows parsed ahead of their turn ---------------------------------------------------------

// A recording of many batches whose rows vary in every way a row parser reacts to: marks,
// resets, short rows, numbers that take the slow conversion, odd times and a cut line; with
// `fail`, a field that does not convert deep in the file.
std::string VariedRecording(int format, bool fail) {
  constexpr int kRows = 12000;
  std::vector<std::string> lines;
  for (int i = 0; i < kRows; ++i) {
    test::Sample r;
    r.seq = i;
    // Every 300th row, counting from row 17, has a time like "0:0:17" without zero padding; the
    // rest use the usual clock form at ten rows per second.
    r.time = i % 300 == 17 ? "0:0:" + std::to_string(i % 60) : test::Clock(i / 10);
    const bool wearable = format == 0;
    if (i % 997 == 5)
      r.event = wearable ? "START" + std::to_string(i % 10) : "S" + std::to_string(i % 10);
    if (i % 1009 == 7) r.event = wearable ? "END 2" : "E2";
    if (i % 500 == 3) r.event = wearable ? "RESET" : "R";
    // 1.5e-7 on every 613th row and 3e38 on every 211th row test the number conversion; 3e38 is
    // near the largest float.
    r.gx = i % 613 == 0 ? 1.5e-7f : static_cast<float>(i % 7) * 0.25f;
    r.gy = -static_cast<float>(i % 5);
    for (int c = 0; c < 5; ++c) {
      const float v = static_cast<float>(i % 1000) / 1000.0f + static_cast<float>(c);
      r.ch.push_back({v, -v, 2 * v, 55.5f + static_cast<float>(c), v / 3, i % 211 == 9 ? 3e38f : -v,
                      i % 13 == 0, i % 17 == 0});
    }
    std::string row = format == 0   ? test::WearableRow(r)
                      : format == 1 ? test::Model1Row(r)
                      : format == 2 ? test::Model2Row(r)
                                    : test::Model3Row(r);
    // Erasing from the last comma drops the last field, leaving the row one field short.
    if (i % 701 == 11) row.erase(row.rfind(','));                    // one field short: replaced
    if (i == 4321) row.resize(LINE_BUFF_TYPE::kCapacity + 40, ' ');  // read in two pieces
    // Replaces the last character of field 1 with "x", so row 9000 fails to convert. Field 1 is
    // the time in a wearable row and the sequence number in a model row.
    if (fail && i == 9000) row.replace(row.find(',', row.find(',') + 1) - 1, 1, "x");
    lines.push_back(row);
  }
  switch (format) {
    case 0:
      return test::WithRows(test::WearableHeader(3, 100), lines);
    case 1:
      return test::WithRows(test::Model1Header(), lines);
    case 2:
      return test::WithRows(test::Model2Header("Kq702A", true), lines);
    default:
      return test::WithRows(test::Model3Header("Kq703", test::kEnd, true), lines);
  }
}

// Everything a read leaves behind, copied out so that two reads of the same text can be compared
// after the second has overwritten the store.
struct ReadOutcome {
  OpenResult result;
  std::vector<std::string> messages;
  std::int32_t count;
  std::vector<DATA_TYPE> records;
  std::vector<std::int32_t> marks;
  double start, end;
  DATA_TYPE last;  // CurData after the read
};

ReadOutcome ReadWith(AheadPolicy policy, const std::string& text) {
  const AheadPolicy saved = ParseAheadPolicy;
  // ParseAheadPolicy is program-wide. It is set only for this OpenText and restored right after,
  // so later reads and tests see the policy they started with.
  ParseAheadPolicy = policy;
  ScriptedUi ui;
  ReadOutcome o{};
  o.result = OpenText(text, ui);
  ParseAheadPolicy = saved;
  for (const auto& m : ui.messages) o.messages.push_back(m.text);
  o.count = DataCount;
  for (std::int32_t i = 0; i < DataCount; ++i) o.records.push_back(DataBuf[i]);
  // Both mark tables are flattened in order, start marks first, so a mark moved to another event
  // or slot also shows as a difference.
  for (auto* table : {&StartMark, &EndMark})
    for (const auto& row : *table) o.marks.insert(o.marks.end(), std::begin(row), std::end(row));
  o.start = StartTime;
  o.end = EndTime;
  o.last = CurData;
  return o;
}

// Each format is read twice, first without and then with rows parsed ahead, once clean and once
// with the failing row 9000. The result, the messages, every record byte, the marks, the start and
// end times and CurData must all match.
TEST_F(OpenTest, RowsParsedAheadOfTheirTurnAreThoseParsedInTurn) {
  for (int format = 0; format < 4; ++format) {
    for (const bool fail : {false, true}) {
      SCOPED_TRACE("format " + std::to_string(format) + (fail ? ", failing" : ""));
      const std::string text = VariedRecording(format, fail);
      const ReadOutcome in_turn = ReadWith(AheadPolicy::kNever, text);
      const ReadOutcome ahead = ReadWith(AheadPolicy::kAlways, text);
      ASSERT_EQ(in_turn.result, fail ? OpenResult::kConversionError : OpenResult::kLoaded);
      ASSERT_GT(in_turn.count, fail ? 8000 : 12000);
      EXPECT_EQ(ahead.result, in_turn.result);
      EXPECT_EQ(ahead.messages, in_turn.messages);
      ASSERT_EQ(ahead.count, in_turn.count);
      for (std::size_t i = 0; i < ahead.records.size(); ++i)
        ASSERT_TRUE(SameRecord(ahead.records[i], in_turn.records[i])) << "record " << i;
      EXPECT_EQ(ahead.marks, in_turn.marks);
      EXPECT_EQ(ahead.start, in_turn.start);
      EXPECT_EQ(ahead.end, in_turn.end);
      EXPECT_TRUE(SameRecord(ahead.last, in_turn.last));
    }
  }
}

}  // namespace
}  // namespace lumetra
