// File > Save: the processing-result file, byte for byte, and what Save must never do to the
// user's files.
#include "export/save.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>

#include "fixtures.h"
#include "ingest/convert.h"
#include "ingest/open_add.h"
#include "processing/handlers.h"

namespace lumetra {
namespace {

using namespace cmdtest;

// The save tests' fixture: a temporary folder, a scripted UI, and a counter that gives each saved
// file a new name.
class SaveTest : public CommandTest {
 protected:
  // Saves to a new file of the test's folder and returns its bytes.
  std::string Save() {
    // A fresh name per call, so no save meets an existing file and no overwrite question arises.
    const std::string path = dir_.File("saved-" + std::to_string(serial_++) + ".csv");
    EXPECT_TRUE(SaveResultFile(path, ui_));
    // The streamed front() runs only when the expectation fails, that is, only when messages is
    // not empty.
    EXPECT_TRUE(ui_.messages.empty()) << ui_.messages.front();
    return ReadFileBytes(path);
  }
  std::vector<std::string> SaveLines() {
    const std::string bytes = Save();
    // Every line of the file, the last one included, must end in CR LF.
    EXPECT_TRUE(bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == "\r\n")
        << "last line without CR LF";
    return SplitLines(bytes);
  }
  // Opens through the test's folder and stops the test if the file does not load.
  void Open(const std::string& name, const std::string& content) {
    ASSERT_EQ(OpenText(dir_, name, content, ui_), OpenResult::kLoaded);
  }

  TempDir dir_;
  ScriptedUi ui_;
  int serial_ = 0;
};

// --- A whole file, byte for byte ---------------------------------------------------------

TEST_F(SaveTest, ModelThreeComparisonIsWrittenByteForByte) {
  std::vector<Sample> rows(3);
  // Sample fields in order: sequence number, time, event, the three accelerations, and one Ch per
  // channel. The Ch's seventh member sets the first error column.
  rows[0] = {
      7,
      "0:00:00",
      "S0",
      0.01f,
      -0.98f,
      0.05f,
      {{0.0123f, -0.0045f, 0.0078f, 65.43f, 0, 0, true}, {0.0101f, -0.0032f, 0.015f, 70.12f}}};
  // Tiny negatives print as "-0.00" and "-0.0000", and a zero StO2 fills its six-character field
  // as "  0.00".
  rows[1] = {
      8, "0:00:01", "", 0, 1.5f, -0.001f, {{1, 2, 3, 100}, {-1.25f, 0, -0.00001f, 0, 0, 0, true}}};
  // Exact ties round to even: 0.125 prints as 0.12, 0.03125 as 0.0312 and 0.09375 as 0.0938.
  // 123.45678 overflows the seven-character width, and the event "RS1" is written as "R" alone.
  rows[2] = {9,
             "0:00:02",
             "RS1",
             -1,
             0.25f,
             0.125f,
             {{0.03125f, 0.09375f, -0.03125f, 12.5f}, {123.45678f, -99.99999f, 0.5f, 0}}};
  // The last argument supplies the END line's time. Each input time such as "0:00:00" comes out
  // with two-digit hours.
  Open("m3.csv", Model3File(rows, "Kq703", "2021/03/04 05:06:09"));
  EXPECT_EQ(Save(),
            "SOURCE,m3.csv,COMP,NORM,1,CH12\r\n"
            "S/N,Kq703,RATE,100\r\n"
            "START 2021/03/04 05:06:07\r\n"
            "END   2021/03/04 05:06:09\r\n"
            ",,,,,,CH1,,,,,CH2\r\n"
            "TIME,SEQ,Acceleration x[G],Acceleration y[G],Acceleration z[G],EVENT,"
            "ERROR,OXHb-35[mM],DXHb-35[mM],TOHb-35[mM],Sto2-35[%],"
            "ERROR,OXHb-35[mM],DXHb-35[mM],TOHb-35[mM],Sto2-35[%]\r\n"
            "00:00:00,7, 0.01,-0.98, 0.05,S0,E, 0.0123,-0.0045, 0.0078, 65.43,, 0.0101,-0.0032, "
            "0.0150, 70.12\r\n"
            "00:00:01,8, 0.00, 1.50,-0.00,,, 1.0000, 2.0000, 3.0000,100.00,E,-1.2500, "
            "0.0000,-0.0000,  0.00\r\n"
            "00:00:02,9,-1.00, 0.25, 0.12,R,, 0.0312, 0.0938,-0.0312, 12.50,,123.4568,-100.0000, "
            "0.5000,  0.00\r\n");
}

TEST_F(SaveTest, WearableAverageOverThreePointsIsWrittenByteForByte) {
  // Sequence numbers 1, 2 and 4: the missing 3 puts a gap line before the last row.
  std::vector<Sample> rows(3);
  rows[0] = {1, "0:00:00", "START 2", 0.5f, -0.25f, 1, {{1, -1, 2, 60, 0.5f, -0.5f}}};
  rows[1] = {2, "0:00:01", "", 0, 0, 0, {{2, -2, 4, 62, 1, -1}}};
  rows[2] = {4, "0:00:02", "END 2", 0, 0, 0, {{6, -6, 12, 64, 3, -3}}};
  Open("wear.csv", WearableFile(1, 100, rows));
  // Combo index 1 is a three-point average, which AveComboBoxChange applies as the user's choice
  // would.
  Controls.AveComboBox = 1;
  AveComboBoxChange(ui_);
  // Average display; with one channel, the average is that channel.
  CheckDispMode(1, ui_);
  // Edge rows average the points they have. OXHb 1, 2, 6 gives (1+2)/2 = 1.5, then (1+2+6)/3 = 3,
  // then (2+6)/2 = 4, and the averaging runs straight across the gap.
  EXPECT_EQ(Save(),
            "SOURCE,wear.csv,ADD,NORM,3,CH1\r\n"
            "S/N,Kq70,RATE,100\r\n"
            "START 2021/03/04 05:06:07\r\n"
            "END   2021/03/04 05:06:09\r\n"
            ",,,,,,ADD\r\n"
            "TIME,SEQ,Acceleration x[G],Acceleration y[G],Acceleration z[G],EVENT,"
            "ERROR,OXHb-35[mM],DXHb-35[mM],TOHb-35[mM],Sto2-35[%],ERROR,OXHb-4[mM],DXHb-4[mM]\r\n"
            "00:00:00,1, 0.50,-0.25, 1.00,S2,, 1.5000,-1.5000, 3.0000, 61.00,, 0.7500,-0.7500\r\n"
            "00:00:01,2, 0.00, 0.00, 0.00,,, 3.0000,-3.0000, 6.0000, 62.00,, 1.5000,-1.5000\r\n"
            "---,LOST\r\n"
            "00:00:02,4, 0.00, 0.00, 0.00,E2,, 4.0000,-4.0000, 8.0000, 63.00,, 2.0000,-2.0000\r\n");
}

TEST_F(SaveTest, ModelThreeAverageDifferentialHasElevenFieldsWithAnEmptyErrorColumn) {
  // Channel 0's OXHb holds 0, 1, 4 and channel 1's holds 1, 2, 5. Channel 0 carries a first-group
  // error in every row.
  Open("m3.csv", Model3File(Rows(3, 2, [](int i, int c) {
         const float v = static_cast<float>(i * i + c);  // 0 1 4 and 1 2 5
         return Ch{v, 2 * v, -v, 50, 0, 0, c == 0};
       })));
  // Average display with differential data.
  CheckDispMode(1, ui_);
  CheckDataMode(1, ui_);
  const auto lines = SaveLines();
  // Six header lines and three rows.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "SOURCE,m3.csv,ADD,DIFF,1,CH12");
  EXPECT_EQ(lines[4], ",,,,,,ADD");
  EXPECT_EQ(lines[5],
            "TIME,SEQ,Acceleration x[G],Acceleration y[G],Acceleration z[G],EVENT,"
            "ERROR,OXHb-35[mM],DXHb-35[mM],TOHb-35[mM],Sto2-35[%]");
  // Channel means 0.5, 1.5, 4.5: differences 1 and 3, then 0 for the last row.
  EXPECT_EQ(lines[6], "00:00:00,1, 0.00, 0.00, 0.00,,, 1.0000, 2.0000,-1.0000,  0.00");
  // StO2 is 50 in every row, so its difference is 0.00. Channel 0's errors leave the average's
  // error column empty.
  EXPECT_EQ(lines[7], "00:00:01,2, 0.00, 0.00, 0.00,,, 3.0000, 6.0000,-3.0000,  0.00");
  // The last row has no successor, so every differential in it is zero.
  EXPECT_EQ(lines[8], "00:00:02,3, 0.00, 0.00, 0.00,,, 0.0000, 0.0000, 0.0000,  0.00");
}

// --- Display mode, data mode and moving average --------------------------------------------

// Model 1, four rows; channel c of row i holds OXHb i+c, DXHb 2(i+c), TOHb (i+c)/2, StO2
// 50+10i+c percent, OXHb-4 i-c, DXHb-4 i/4. Channel 2 has a first-group error in row 1,
// channel 3 a second-group error in row 2.
std::vector<Sample> ModeRows() {
  // Four rows of four channels, each Ch built from the row and channel index.
  return Rows(4, 4, [](int i, int c) {
    const float b = static_cast<float>(i + c);
    return Ch{b,
              2 * b,
              b / 2,
              static_cast<float>(50 + 10 * i + c),
              static_cast<float>(i - c),
              static_cast<float>(i) / 4,
              i == 1 && c == 1,
              i == 2 && c == 2};
  });
}

// Expected series of channel c (or of the average, c = -1) by row, worked out by hand:
// smoothing i+c over 3 points gives c+0.5, c+1, c+2, c+2.5.
double Expected(int series, int c, int i, bool smooth3, bool diff) {
  // c < 0 selects the average of channels 0 to 3, whose offset is (0+1+2+3)/4 = 1.5.
  const double base = c < 0 ? 1.5 : c;  // the mean of the channels 0..3
  auto level = [&](int row) {
    if (!smooth3) return static_cast<double>(row);
    // Three-point smoothing of 0, 1, 2, 3 with two-point edges gives (0+1)/2, 1, 2 and (2+3)/2.
    static const double s[] = {0.5, 1, 2, 2.5};
    return s[row];
  };
  auto value = [&](int row) {
    const double x = level(row);
    // Series 0 to 5 follow the Ch order: OXHb, DXHb, TOHb, StO2, then the second pair.
    switch (series) {
      case 0:
        return x + base;
      case 1:
        return 2 * (x + base);
      case 2:
        return (x + base) / 2;
      case 3:
        return 50 + 10 * x + base;  // percent
      case 4:
        return x - base;
      default:
        return x / 4;
    }
  };
  if (!diff) return value(i);
  // A differential is the next row's value minus this row's; the last row writes zero.
  return i == 3 ? 0.0 : value(i + 1) - value(i);
}

// Builds one saved row: time and sequence from the row index, zero accelerations, an empty EVENT,
// then one group per channel, or one group for the average.
std::string ExpectedRow(int i, bool average, bool smooth3, bool diff) {
  std::string s =
      "00:00:0" + std::to_string(i) + "," + std::to_string(i + 1) + ", 0.00, 0.00, 0.00,";
  const int groups = average ? 1 : 4;
  for (int g = 0; g < groups; ++g) {
    const int c = average ? -1 : g;
    s += ",";
    // CH2's first-group error in row 1 is written as "E"; the average (c = -1) never gets one.
    if (c == 1 && i == 1) s += "E";
    // The three main values use %7.4f and StO2 uses %6.2f; the second error column and the pair
    // follow.
    for (int v = 0; v < 3; ++v) s += "," + Printf("%7.4f", Expected(v, c, i, smooth3, diff));
    s += "," + Printf("%6.2f", Expected(3, c, i, smooth3, diff));
    s += ",";
    // CH3's second-group error in row 2.
    if (c == 2 && i == 2) s += "E";
    for (int v = 4; v < 6; ++v) s += "," + Printf("%7.4f", Expected(v, c, i, smooth3, diff));
  }
  return s;
}

TEST_F(SaveTest, EveryDisplayAndDataModeTakesItsBlock) {
  struct Case {
    bool average, diff, smooth3;
  };
  // All eight combinations of display mode, data mode and width.
  for (const Case tc : {Case{false, false, false}, Case{false, true, false},
                        Case{true, false, false}, Case{true, true, false}, Case{false, false, true},
                        Case{false, true, true}, Case{true, false, true}, Case{true, true, true}}) {
    SCOPED_TRACE(std::string(tc.average ? "Average" : "Comparison") +
                 (tc.diff ? " Differential" : " Normal") + (tc.smooth3 ? " 3 points" : " none"));
    ResetProgram();
    ui_ = ScriptedUi{};
    Open("modes.csv", Model1File(ModeRows()));
    // Index 1 for a three-point average, 0 for none.
    Controls.AveComboBox = tc.smooth3 ? 1 : 0;
    AveComboBoxChange(ui_);
    CheckDispMode(tc.average ? 1 : 0, ui_);
    CheckDataMode(tc.diff ? 1 : 0, ui_);
    const auto lines = SaveLines();
    // Six header lines and four rows.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], std::string("SOURCE,modes.csv,") + (tc.average ? "ADD," : "COMP,") +
                            (tc.diff ? "DIFF," : "NORM,") + (tc.smooth3 ? "3" : "1") + ",CH1234");
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(lines[static_cast<std::size_t>(6 + i)],
                ExpectedRow(i, tc.average, tc.smooth3, tc.diff));
  }
}

TEST_F(SaveTest, ConditionsLineNamesTheMovingAverageWidth) {
  Open("w.csv", Model1File(ModeRows()));
  // Combo index k names width 2k+1.
  const char* widths[] = {"1", "3", "5", "7", "9", "11"};
  for (int k = 0; k < kAveItemCount; ++k) {
    Controls.AveComboBox = k;
    AveComboBoxChange(ui_);
    EXPECT_EQ(SaveLines()[0], std::string("SOURCE,w.csv,COMP,NORM,") + widths[k] + ",CH1234");
  }
}

// --- Header layouts ----------------------------------------------------------------------

class SaveLayoutTest : public SaveTest {
 public:
  using SaveTest::Open;
  // ZIZI components as the separation would leave them in the store.
  static void ApplyZizi() {
    // Sets the flag Save reads. Fills the four ZIZI series of every block from kAddBlock on with
    // 0.5 times the series index.
    ZiziApplied = true;
    for (int i = 0; i < DataCount; ++i)
      for (int b = kAddBlock; b < kBlocks; ++b)
        for (int v = kOxHbCF; v <= kDxHbCS; ++v)
          DataBuf[i].block[b].val[v] = 0.5f * static_cast<float>(v);
  }
};

// One layout: how to load it, the display mode, the expected label line, the groups' column
// titles, and the field count of each row.
struct LayoutCase {
  const char* name;
  std::function<void(SaveLayoutTest&)> load;
  bool average;
  std::string line5, line6_groups;
  std::size_t row_fields;
};

// The three column runs a group can have: five main columns, the three-column second pair, or the
// four ZIZI components.
const std::string kMain = ",ERROR,OXHb-35[mM],DXHb-35[mM],TOHb-35[mM],Sto2-35[%]";
const std::string kPair = ",ERROR,OXHb-4[mM],DXHb-4[mM]";
const std::string kZizi = ",OXHb-CF[mM],DXHb-CF[mM],OXHb-CS[mM],DXHb-CS[mM]";

TEST_F(SaveLayoutTest, ChannelLabelsAndTitlesFollowTheDeviceAndTheComponents) {
  // Labels sit one group apart: eight columns with the pair, five without it (model 4), and nine
  // with ZIZI components, which replace the pair. An average has the single ADD group.
  const std::vector<LayoutCase> cases = {
      {"model 1, comparison",
       [](SaveLayoutTest& t) { t.Open("a.csv", Model1File(PlainRows(2, 4))); }, false,
       ",,,,,,CH1,,,,,,,,CH2,,,,,,,,CH3,,,,,,,,CH4",
       kMain + kPair + kMain + kPair + kMain + kPair + kMain + kPair, 6 + 4 * 8},
      {"model 2, average", [](SaveLayoutTest& t) { t.Open("a.csv", Model2File(PlainRows(2, 5))); },
       true, ",,,,,,ADD", kMain + kPair, 14},
      {"model 4, comparison",
       [](SaveLayoutTest& t) { t.Open("a.csv", Model3File(PlainRows(2, 2), "Kq704")); }, false,
       ",,,,,,CH1,,,,,CH2", kMain + kMain, 6 + 2 * 5},
      {"wearable channel 3 alone",
       [](SaveLayoutTest& t) { t.Open("a.csv", WearableFile(3, 100, PlainRows(2, 1))); }, false,
       ",,,,,,CH3", kMain + kPair, 14},
      {"model 3 with ZIZI components, comparison",
       [](SaveLayoutTest& t) {
         t.Open("a.csv", Model3File(PlainRows(2, 2)));
         ApplyZizi();
       },
       false, ",,,,,,CH1,,,,,,,,,CH2", kMain + kZizi + kMain + kZizi, 6 + 2 * 9},
      {"wearable with ZIZI components, average",
       [](SaveLayoutTest& t) {
         t.Open("a.csv", WearableFile(2, 100, PlainRows(2, 1)));
         ApplyZizi();
       },
       true, ",,,,,,ADD", kMain + kZizi, 6 + 9},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    ResetProgram();
    ui_ = ScriptedUi{};
    tc.load(*this);
    // The display mode is switched after loading, as the user would switch it.
    CheckDispMode(tc.average ? 1 : 0, ui_);
    const auto lines = SaveLines();
    // Six header lines and the two loaded rows.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[4], tc.line5);
    EXPECT_EQ(lines[5], "TIME,SEQ,Acceleration x[G],Acceleration y[G],Acceleration z[G],EVENT" +
                            tc.line6_groups);
    for (std::size_t r = 6; r < 8; ++r)
      EXPECT_EQ(SplitFields(lines[r]).size(), tc.row_fields) << lines[r];
  }
}

TEST_F(SaveLayoutTest, ZiziComponentsFollowTheMainValues) {
  Open("z.csv", Model3File(PlainRows(1, 2)));
  ApplyZizi();
  // Row 0 of PlainRows' two channels, with the ZIZI series filled by ApplyZizi.
  const auto lines = SaveLines();
  // Series 6..9 hold 3, 3.5, 4, 4.5; no second error column.
  EXPECT_EQ(lines[6],
            "00:00:00,1, 0.00, 0.00, 0.00,,, 1.0000,-1.0000, 2.0000, 60.50, 3.0000, 3.5000, "
            "4.0000, 4.5000,, 1.2500,"
            "-1.2500, 2.5000, 60.50, 3.0000, 3.5000, 4.0000, 4.5000");
}

// --- Channels of a wearable recording ------------------------------------------------------

TEST_F(SaveTest, WearableChannelsAreTheLoadedOnesInComparisonAndTheTickedOnesInAverage) {
  // CH2 with OXHb 1 and 2, then CH5 merged in with 10 and 20.
  Open("two.csv",
       WearableFile(2, 100, Rows(2, 1, [](int i, int) { return Ch{static_cast<float>(i + 1)}; })));
  ASSERT_EQ(OpenAddCommand(dir_.Write("five.csv", WearableFile(5, 100,
                                                               Rows(2, 1,
                                                                    [](int i, int) {
                                                                      return Ch{static_cast<float>(
                                                                          10 * (i + 1))};
                                                                    }))),
                           ui_),
            OpenAddOutcome::kMerged);
  SetChCheckBox(4, false, ui_);  // CH5 stays loaded, but no longer ticked

  auto lines = SaveLines();
  EXPECT_EQ(lines[0], "SOURCE,five.csv,COMP,NORM,1,CH25");
  EXPECT_EQ(lines[4], ",,,,,,CH2,,,,,,,,CH5");
  ASSERT_EQ(lines.size(), 8u);
  // Two groups of eight fields. Field 7 is CH2's OXHb, and field 15, eight further on, is CH5's.
  EXPECT_EQ(SplitFields(lines[6]).size(), 6u + 2 * 8);
  EXPECT_EQ(SplitFields(lines[6])[7], " 1.0000");
  EXPECT_EQ(SplitFields(lines[6])[15], "10.0000");

  CheckDispMode(1, ui_);
  lines = SaveLines();
  // The average takes only the ticked channels, so row 1 holds CH2's 2 rather than a mean with
  // CH5's 20.
  EXPECT_EQ(lines[0], "SOURCE,five.csv,ADD,NORM,1,CH2");
  EXPECT_EQ(SplitFields(lines[7])[7], " 2.0000");  // channel 2 alone
}

// --- Rows: gaps, events, names -----------------------------------------------------------

struct GapCase {
  // One run of sequence numbers and the record indices that a gap line must precede.
  const char* name;
  std::vector<int> seqs;
  std::vector<int> gaps_before;  // record indices
};

// Only the low eight bits count. 255 to 0 and 255 to 256 are steps of one. A repeat, 255 to 1, or
// 256 to -1 (low bytes 0 then 255) breaks the run.
TEST_F(SaveTest, GapLinesMarkBreaksInTheLowEightBitsOfTheSequence) {
  const std::vector<GapCase> cases = {
      {"254 255 0 1 wrap without a gap", {254, 255, 0, 1}, {}},
      {"10 then 12", {10, 12}, {1}},
      {"255 then 1", {255, 1}, {1}},
      {"a repeated number", {5, 5, 6}, {1}},
      {"255 then 256 and -1 then 0", {255, 256, -1, 0}, {2}},
      {"two gaps", {1, 3, 4, 9}, {1, 3}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    ResetProgram();
    ui_ = ScriptedUi{};
    std::vector<Sample> rows;
    for (int s : tc.seqs) rows.push_back({s, "0:00:00", "", 0, 0, 0, {Ch{}}});
    Open("g.csv", WearableFile(1, 100, rows));
    const auto lines = SaveLines();
    // The header lines are copied from the output, so only the rows are checked here.
    std::vector<std::string> expected(lines.begin(), lines.begin() + 6);
    for (std::size_t r = 0; r < tc.seqs.size(); ++r) {
      // A gap line goes directly before each listed record.
      if (std::find(tc.gaps_before.begin(), tc.gaps_before.end(), static_cast<int>(r)) !=
          tc.gaps_before.end())
        expected.push_back("---,LOST");
      expected.push_back("00:00:00," + std::to_string(tc.seqs[r]) +
                         ", 0.00, 0.00, 0.00,,, 0.0000, 0.0000, 0.0000,  0.00,, 0.0000, 0.0000");
    }
    EXPECT_EQ(lines, expected);
  }
}

// One set of marks placed on a three-record recording, whether record 1 is a reset, and the EVENT
// field expected for record 1.
struct EventCase {
  const char* name;
  std::vector<std::pair<int, int>> starts, ends;  // (event number, record)
  bool reset;
  std::string field;  // of record 1
};

class SaveEventTest : public SaveTest {
 protected:
  // The EVENT field of record 1 of a three-record recording with these marks.
  std::string EventField(const EventCase& tc) {
    ResetProgram();
    ui_ = ScriptedUi{};
    Open("e.csv", Model3File(PlainRows(3, 2)));
    // Empties every mark slot of both tables, using -1 for an unused slot, before placing the
    // case's marks.
    for (auto* table : {&StartMark, &EndMark})
      for (auto& row : *table)
        for (auto& slot : row) slot = -1;
    // Stores record r in the first free slot of event n; when every slot is taken, the mark is
    // dropped.
    auto add = [](std::int32_t(&table)[kEvents][kMarkSlots], int n, int r) {
      for (auto& slot : table[n])
        if (slot < 0) {
          slot = r;
          return;
        }
    };
    // In record order, as the parsers store them.
    for (int r = 0; r < 3; ++r) {
      for (auto [n, at] : tc.starts)
        if (at == r) add(StartMark, n, r);
      for (auto [n, at] : tc.ends)
        if (at == r) add(EndMark, n, r);
    }
    // Sets the reset flag on record 1's first block.
    if (tc.reset) DataBuf[1].block[0].flag |= kFlagReset;
    const auto lines = SaveLines();
    // A wrong line count becomes a string the comparison prints, instead of indexing past the end.
    if (lines.size() != 9u) return "<" + std::to_string(lines.size()) + " lines>";
    return SplitFields(lines[7])[5];
  }
};

TEST_F(SaveEventTest, EventFieldListsTheMarksOfItsRowUnlessTheRowIsAReset) {
  const std::vector<EventCase> cases = {
      {"none", {}, {}, false, ""},
      {"one start", {{3, 1}}, {}, false, "S3"},
      {"start and end of one event", {{3, 1}}, {{3, 1}}, false, "S3E3"},
      {"the same mark twice", {{5, 1}, {5, 1}}, {}, false, "S5S5"},
      {"marks of other rows", {{2, 0}, {2, 2}, {9, 1}}, {{2, 0}}, false, "S9"},
      {"reset wins over marks", {{3, 1}}, {{3, 1}}, true, "R"},
  };
  // Event 2's marks on records 0 and 2 must not appear in record 1's field, which shows only S9.
  for (const auto& tc : cases) EXPECT_EQ(EventField(tc), tc.field) << tc.name;
}

// Event numbers in ascending order, and for each number its starts, then its ends.
TEST_F(SaveEventTest, EachEventNumberWritesItsStartsThenItsEnds) {
  const std::vector<EventCase> cases = {
      {"an end of a lower event comes before a start", {{4, 1}}, {{1, 1}}, false, "E1S4"},
      {"three events", {{7, 1}, {0, 1}}, {{2, 1}, {7, 1}}, false, "S0E2S7E7"},
  };
  for (const auto& tc : cases) EXPECT_EQ(EventField(tc), tc.field) << tc.name;
}

TEST_F(SaveTest, ResetRowsFromTheFileAndMarksFromTheParserAreWritten) {
  // Four one-channel rows, with event text on the first three.
  std::vector<Sample> rows = PlainRows(4, 1);
  rows[0].event = "START 1";
  rows[1].event = "END 1";
  rows[2].event = "RESET START 2";
  Open("r.csv", WearableFile(1, 100, rows));
  const auto lines = SaveLines();
  // The file's START and END texts become S and E with their event number, and RESET turns the
  // whole field into R.
  EXPECT_EQ(SplitFields(lines[6])[5], "S1");
  EXPECT_EQ(SplitFields(lines[7])[5], "E1");
  EXPECT_EQ(SplitFields(lines[8])[5], "R");
  EXPECT_EQ(SplitFields(lines[9])[5], "");
}

TEST_F(SaveTest, CharactersOutsideAsciiInTheSourceNameBecomeQuestionMarks) {
  Open("Messung \xC3\xA4\xE6\xB8\xAC-1.csv",
       WearableFile(1, 100, PlainRows(1, 1)));  // a-umlaut, a CJK character
  // Five bytes forming two characters become two question marks, one per character. No byte of the
  // file is left at or above 0x80.
  const std::string bytes = Save();
  EXPECT_EQ(SplitLines(bytes)[0],
            "SOURCE,Messung ?"
            "?-1.csv,COMP,NORM,1,CH1");
  for (unsigned char c : bytes) ASSERT_LT(c, 0x80);
}

// --- Numbers -----------------------------------------------------------------------------

// Floats whose printing is easy to get wrong: ties at the last digit (which printf rounds to
// even), values just either side of a rounding boundary, negative zero and tiny negatives,
// subnormals, wide values.
float NastyValue(std::mt19937& rng) {
  // kind picks a case below; draws 7 to 9 all fall to the default.
  std::uniform_int_distribution<int> kind(0, 9), small(-400, 400);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  switch (kind(rng)) {
    case 0:
      // Multiples of 1/32 have five decimals, so many of them sit exactly halfway at four
      // decimals.
      return static_cast<float>(small(rng)) / 32.0f;  // ties at four decimals
    case 1:
      // Multiples of 1/8 such as 0.125 sit exactly halfway at two decimals.
      return static_cast<float>(small(rng)) / 8.0f;  // ties at two decimals
    case 2:
      return -0.0f;
    case 3:
      // Exponents run from 11 to 209. Past 126 the value is subnormal, and past 149 it underflows
      // to negative zero.
      return -std::ldexp(1.0f, -(10 + small(rng) % 100 + 100));  // tiny negatives, subnormals
    case 4: {
      // b lies half a unit of the fourth decimal past a multiple of 0.005. nextafter moves it one
      // float down or up, and a second draw of kind picks the side.
      const float b = static_cast<float>(small(rng)) / 200.0f + 0.00005f;  // near a boundary
      return std::nextafter(b, kind(rng) < 5 ? -FLT_MAX : FLT_MAX);
    }
    case 5:
      // Up to ten million, wider than any field width.
      return unit(rng) * 1.0e7f;
    case 6:
      return unit(rng) * 1.0e-3f;
    default:
      return unit(rng) * 10.0f;
  }
}

TEST_F(SaveTest, NumbersAreExactlyWhatPrintfWrites) {
  // A fixed seed, so every run checks the same values.
  std::mt19937 rng(424242);
  const int n = 3000;
  // Records the read loop never wrote must stay zero for later loads: clear them again at the end.
  struct Cleared {
    // Clears the records on every way out of the test, ASSERT failures included.
    ~Cleared() { std::fill(DataBuf, DataBuf + n, DATA_TYPE{}); }
  } cleared;
  std::fill(DataBuf, DataBuf + n, DATA_TYPE{});
  // The recording is set up directly in the globals, not through Open.
  DataCount = n;
  DeviceType = 1;
  DeviceID = "Kq701";
  ChCount = 4;
  SampleTime = 100;
  for (int i = 0; i < n; ++i) {
    auto d = DataBuf[i];
    // Record i lies i seconds after midnight, expressed as a fraction of a day.
    d.time = static_cast<double>(i) / 86400.0;
    d.seq = i;
    d.gx = NastyValue(rng);
    d.gy = NastyValue(rng);
    d.gz = NastyValue(rng);
    for (int c = 0; c < 4; ++c)
      for (float& v : d.block[kSmoothBlock(c)].val) v = NastyValue(rng);
  }
  const auto lines = SaveLines();
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(6 + n));
  for (int i = 0; i < n; ++i) {
    const DATA_TYPE& d = DataBuf[i];
    const auto f = SplitFields(lines[static_cast<std::size_t>(6 + i)]);
    ASSERT_EQ(f.size(), 6u + 4 * 8) << "row " << i;
    char time[32];
    // The expected time of record i; for example, i = 3725 gives 01:02:05.
    std::snprintf(time, sizeof time, "%.2d:%.2d:%.2d", i / 3600, i / 60 % 60, i % 60);
    ASSERT_EQ(f[0], time);
    ASSERT_EQ(f[1], std::to_string(i));
    ASSERT_EQ(f[2], Printf("%5.2f", d.gx)) << "row " << i;
    ASSERT_EQ(f[3], Printf("%5.2f", d.gy)) << "row " << i;
    ASSERT_EQ(f[4], Printf("%5.2f", d.gz)) << "row " << i;
    for (int c = 0; c < 4; ++c) {
      const float* v = d.block[kSmoothBlock(c)].val;
      // b is the group's first error column. Three values, StO2, the second error column and the
      // pair follow it.
      const std::size_t b = 6 + 8 * static_cast<std::size_t>(c);
      for (int s = 0; s < 3; ++s)
        ASSERT_EQ(f[b + 1 + static_cast<std::size_t>(s)], Printf("%7.4f", v[s]))
            << "row " << i << " value " << v[s];
      // The percentage is the stored fraction times 100, exactly.
      ASSERT_EQ(f[b + 4], Printf("%6.2f", static_cast<double>(v[3]) * 100))
          << "row " << i << " value " << v[3];
      ASSERT_EQ(f[b + 6], Printf("%7.4f", v[4])) << "row " << i << " value " << v[4];
      ASSERT_EQ(f[b + 7], Printf("%7.4f", v[5])) << "row " << i << " value " << v[5];
    }
  }
}

// --- Round trip --------------------------------------------------------------------------

TEST_F(SaveTest, ResultFileOpensAgainWithTheSavedValuesAndConditions) {
  // A fixed seed. Values lie within plus or minus 2 and StO2 between 40 and 99 percent; both error
  // flags follow index patterns.
  std::mt19937 rng(77);
  std::uniform_real_distribution<float> val(-2.0f, 2.0f), pct(40.0f, 99.0f);
  auto rows = Rows(40, 4, [&](int i, int c) {
    return Ch{val(rng), val(rng), val(rng),         pct(rng),
              val(rng), val(rng), (i + c) % 7 == 0, (i * c) % 5 == 1};
  });
  // Raising every later sequence number by 20 breaks the run before record 10.
  for (std::size_t i = 10; i < rows.size(); ++i) rows[i].seq += 20;  // a gap before record 10
  // An S2 mark on record 3, which the reopened file must put in event 2's first start slot.
  rows[3].event = "S2";
  Open("source.csv", Model1File(rows));
  // Width 3, which the conditions line must carry back.
  Controls.AveComboBox = 1;
  AveComboBoxChange(ui_);
  const std::string saved = dir_.File("result.csv");
  ASSERT_TRUE(SaveResultFile(saved, ui_));
  const auto lines = SplitLines(ReadFileBytes(saved));
  // Six header lines, forty rows and one gap line.
  ASSERT_EQ(lines.size(), 6u + 40 + 1);

  ASSERT_EQ(OpenCommand(saved, ui_), OpenResult::kLoaded);
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_TRUE(IsProcFile);
  EXPECT_EQ(Condition.source, "source.csv");
  // Comparison display, normal data and combo index 1.
  EXPECT_EQ(Condition.dispmode, 0);
  EXPECT_EQ(Condition.mode, 0);
  EXPECT_EQ(Condition.ave, 1);
  // CH1 to CH4 are marked, the rest are not.
  for (int c = 0; c < 8; ++c) EXPECT_EQ(Condition.ch[c], c < 4) << c;
  EXPECT_EQ(DeviceType, 1);
  EXPECT_EQ(ChCount, 4);
  EXPECT_EQ(SampleTime, 100);
  EXPECT_EQ(FormatDateTime(StartTime), "2021/03/04 05:06:07");
  EXPECT_EQ(FormatDateTime(EndTime), "2021/03/04 06:06:07");
  // The gap line comes back as one replacement record.
  ASSERT_EQ(DataCount, 41);
  // The gap line's record is reset-flagged and numbered one after its predecessor.
  EXPECT_EQ(DataBuf[10].block[0].flag & kFlagReset, kFlagReset);
  EXPECT_EQ(DataBuf[10].seq, DataBuf[9].seq + 1);
  EXPECT_EQ(StartMark[2][0], 3);

  // record advances on the gap line too, so each line l stays matched to record l - 6.
  int record = 0;
  for (std::size_t l = 6; l < lines.size(); ++l, ++record) {
    if (lines[l] == "---,LOST") continue;
    const auto f = SplitFields(lines[l]);
    const DATA_TYPE& d = DataBuf[record];
    EXPECT_EQ(d.seq, std::stoi(f[1]));
    EXPECT_EQ(d.gx, std::strtof(f[2].c_str(), nullptr));
    for (int c = 0; c < 4; ++c) {
      const std::size_t b = 6 + 8 * static_cast<std::size_t>(c);
      const CH_DATA_TYPE& s = d.block[kSmoothBlock(c)];
      // The error flags in block c must match whether the file's two error columns are filled.
      EXPECT_EQ(d.block[c].flag & kFlagError1, f[b].empty() ? 0 : kFlagError1) << l;
      EXPECT_EQ(d.block[c].flag & kFlagError2, f[b + 5].empty() ? 0 : kFlagError2) << l;
      EXPECT_EQ(s.val[0], std::strtof(f[b + 1].c_str(), nullptr)) << l;
      EXPECT_EQ(s.val[1], std::strtof(f[b + 2].c_str(), nullptr)) << l;
      EXPECT_EQ(s.val[2], std::strtof(f[b + 3].c_str(), nullptr)) << l;
      // StO2 is written in percent and read back as a float fraction.
      EXPECT_EQ(s.val[3], std::strtof(f[b + 4].c_str(), nullptr) / 100.0f) << l;
      EXPECT_EQ(s.val[4], std::strtof(f[b + 6].c_str(), nullptr)) << l;
      EXPECT_EQ(s.val[5], std::strtof(f[b + 7].c_str(), nullptr)) << l;
      // The reopened file holds identical values in the smoothed and differential blocks.
      EXPECT_EQ(std::memcmp(s.val, d.block[kDiffBlock(c)].val, sizeof s.val), 0) << l;
    }
  }
}

// Eight channel groups with ZIZI components, every value at the edge of the single-precision
// range, and one row carrying every event mark: rows of about 3 and 4 kilobytes. Short rows
// first shift the long ones against the write buffer, so that one of them meets its end at
// every offset.
TEST_F(SaveTest, RowsOfTheGreatestLengthAreWrittenWholeAndOpenAgain) {
  constexpr int n = 420;  // beyond a megabyte of long rows
  struct Cleared {
    ~Cleared() { std::fill(DataBuf, DataBuf + n, DATA_TYPE{}); }
  } cleared;
  // Built once and opened again in each pass.
  const std::string source = WearableFile(1, 100, PlainRows(n, 1));
  constexpr int marked = n - 2;
  // Zero to six short rows in front shift the long ones across the write buffer's boundary.
  for (int short_rows = 0; short_rows < 7; ++short_rows) {
    SCOPED_TRACE(short_rows);
    ResetProgram();
    Open("wide.csv", source);
    // Eight channels forced on, as if all eight had been loaded.
    ChCount = 8;
    for (int c = 0; c < 8; ++c)
      Controls.ChCheckBoxes[c].enabled = Controls.ChCheckBoxes[c].visible = true;
    // ZIZI columns widen every group to nine fields.
    ZiziApplied = true;
    for (int r = 0; r < n; ++r) {
      const bool wide = r >= short_rows;
      auto d = DataBuf[r];
      d.gx = d.gy = d.gz = wide ? -FLT_MAX : 0.0f;
      for (int c = 0; c < 8; ++c)
        for (int v = 0; v < kSeries; ++v)
          d.block[kSmoothBlock(c)].val[v] = !wide ? 0.0f : v == kStO235 ? -3.0e36f : -FLT_MAX;
    }
    // Every slot of every event marks the same record, so that record's EVENT field carries every
    // mark at once.
    for (int j = 0; j < kEvents; ++j)
      for (int k = 0; k < kMarkSlots; ++k) StartMark[j][k] = EndMark[j][k] = marked;

    const std::string saved = dir_.File("wide-result.csv");
    ASSERT_TRUE(SaveResultFile(saved, ui_));
    ASSERT_EQ(OpenCommand(saved, ui_), OpenResult::kLoaded);
    ASSERT_TRUE(ui_.messages.empty()) << ui_.messages.front();
    ASSERT_EQ(DataCount, n);
    const DATA_TYPE& last = DataBuf[n - 1];
    EXPECT_EQ(last.gz, -FLT_MAX);
    EXPECT_EQ(last.block[kSmoothBlock(7)].val[kDxHbCS], -FLT_MAX);
    EXPECT_EQ(last.block[kSmoothBlock(7)].val[kStO235], -3.0e36f);
    EXPECT_EQ(DataBuf[0].block[kSmoothBlock(0)].val[0], short_rows > 0 ? 0.0f : -FLT_MAX);
    // Each start slot must come back pointing at the marked record.
    for (int j = 0; j < kEvents; ++j)
      for (int k = 0; k < kMarkSlots; ++k) ASSERT_EQ(StartMark[j][k], marked) << j << " " << k;
    EXPECT_EQ(EndMark[kEvents - 1][kMarkSlots - 1], marked);
  }
}

// --- Files that must open again ----------------------------------------------------------

// What Save writes opens again and shows what was saved; what the reader could not take back
// is refused with a message, and nothing is replaced or left behind.
struct Unstorable {
  // A refused recording: its file, whether it is saved as differential data, and the message
  // expected.
  const char* name;
  std::string file;
  bool differential;
  std::string message;
};

TEST_F(SaveTest, ARecordingTheReaderCouldNotTakeBackIsRefused) {
  // OXHb swinging from one end of the float range to the other: its differential overflows.
  const auto swinging = Rows(4, 1, [](int i, int) {
    return Ch{i == 2 ? FLT_MAX : i == 3 ? -FLT_MAX : 0.0f, 0, 0, 50.0f};
  });
  // A result file takes only periods from 50 to 5000 ms and dates in the years 1 to 9999.
  const std::vector<Unstorable> cases = {
      {"period below 50 ms", WearableFile(1, 20, PlainRows(3, 1)), false,
       "Unable to save: the sampling period of 20 ms lies outside the 50 to 5000 ms of a result "
       "file."},
      {"period above 5000 ms", WearableFile(1, 2147483647, PlainRows(3, 1)), false,
       "Unable to save: the sampling period of 2147483647 ms lies outside the 50 to 5000 ms of a "
       "result file."},
      {"negative period", WearableFile(1, -100, PlainRows(3, 1)), false,
       "Unable to save: the sampling period of -100 ms lies outside the 50 to 5000 ms of a result "
       "file."},
      {"end after the year 9999", WearableFile(1, 100, PlainRows(3, 1), {9999, 12, 31, 23, 59, 59}),
       false,
       "Unable to save: the recording's dates lie outside the years 1 to 9999 of a result file."},
      {"OXHb differential beyond the float range", WearableFile(1, 100, swinging), true,
       "Unable to save: record 3 (00:00:02) holds a value too large for a result file."},
      {"StO2 differential beyond the float range once in percent",
       WearableFile(1, 100,
                    Rows(4, 1,
                         [](int i, int) {
                           // StO2 of plus and minus 3e38 in the same rows refuses the same record.
                           return Ch{0, 0, 0, i == 2 ? 3.0e38f : i == 3 ? -3.0e38f : 50.0f};
                         })),
       true, "Unable to save: record 3 (00:00:02) holds a value too large for a result file."},
  };
  for (const Unstorable& tc : cases) {
    SCOPED_TRACE(tc.name);
    ResetProgram();
    ui_ = ScriptedUi{};
    Open("rec.csv", tc.file);
    // The overflow cases arise only in differential data.
    if (tc.differential) CheckDataMode(1, ui_);
    const std::string existing = dir_.Write("existing.csv", "the user's earlier result\r\n");
    const std::vector<std::string> before = dir_.Entries();
    // Refused both over an existing file and at a new path, with one message each.
    EXPECT_FALSE(SaveResultFile(existing, ui_));
    EXPECT_FALSE(SaveResultFile(dir_.File("new.csv"), ui_));
    EXPECT_EQ(ui_.messages, (std::vector<Message>{{"ERROR", tc.message}, {"ERROR", tc.message}}));
    EXPECT_EQ(ReadFileBytes(existing), "the user's earlier result\r\n");
    // No file, temporary or other, is added or left behind.
    EXPECT_EQ(dir_.Entries(), before);
  }
}

TEST_F(SaveTest, EdgesOfWhatAResultFileHoldsOpenAgain) {
  struct Storable {
    const char* name;
    std::string source_name, file;
    std::string source_field;  // as line 1 names the source
  };
  // The limits themselves open again, and the name with separators shows each separator becoming
  // "?".
  const std::vector<Storable> cases = {
      {"periods of 50 and 5000 ms", "p50.csv", WearableFile(1, 50, PlainRows(3, 1)), "p50.csv"},
      {"", "p5000.csv", WearableFile(1, 5000, PlainRows(3, 1)), "p5000.csv"},
      // Characters that would end the field or the line are written as "?", like those
      // outside ASCII.
      {"a comma, a line break and a tab in the name", "a,b\nc\td\r.csv",
       WearableFile(1, 100, PlainRows(3, 1)), "a?b?c?d?.csv"},
      {"the last second of the year 9999", "late.csv",
       WearableFile(1, 100, PlainRows(3, 1), {9999, 12, 31, 23, 59, 57}), "late.csv"},
  };
  for (const Storable& tc : cases) {
    SCOPED_TRACE(tc.name + std::string(" ") + tc.source_name);
    ResetProgram();
    ui_ = ScriptedUi{};
    Open(tc.source_name, tc.file);
    // Kept to compare with what the reopened result reports.
    const std::int32_t period = SampleTime;
    const double end = EndTime;
    const std::string saved = dir_.File("result.csv");
    ASSERT_TRUE(SaveResultFile(saved, ui_));
    EXPECT_EQ(SplitLines(ReadFileBytes(saved))[0],
              "SOURCE," + tc.source_field + ",COMP,NORM,1,CH1");
    ASSERT_EQ(OpenCommand(saved, ui_), OpenResult::kLoaded);
    EXPECT_TRUE(ui_.messages.empty()) << ui_.messages.front();
    EXPECT_EQ(Condition.source, tc.source_field);
    EXPECT_EQ(SampleTime, period);
    EXPECT_EQ(FormatDateTime(EndTime), FormatDateTime(end));
    EXPECT_EQ(DataCount, 3);
  }
}

// --- Interrupted saves -------------------------------------------------------------------

// A user interface that acts once the temporary file exists, when Save shows that it is busy.
class InterferingUi : public ScriptedUi {
 public:
  // Runs when Save reports itself busy, which happens once the temporary file exists.
  std::function<void()> when_busy;
  void SetBusy(bool busy) override {
    // Only the switch to busy acts; the switch back does nothing.
    if (busy && when_busy) when_busy();
  }
};

TEST_F(SaveTest, ASignalDuringTheSaveRemovesTheTemporaryFile) {
  Open("rec.csv", Model1File(PlainRows(50, 4)));
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    TempDir folder;
    const std::string existing = folder.Write("existing.csv", "kept\r\n");
    // The save runs in a child, so the signal ends the child and not the test runner.
    const pid_t pid = fork();
    if (pid == 0) {
      InterferingUi ui;
      ui.when_busy = [&] { raise(sig); };
      SaveResultFile(existing, ui);
      // Reached only if the signal returns. _exit skips the child's copy of the test framework's
      // shutdown.
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The program ends as the signal would have ended it.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    // Only the original file remains, with its contents unchanged.
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"existing.csv"});
    EXPECT_EQ(ReadFileBytes(existing), "kept\r\n");
  }
}

TEST_F(SaveTest, TheNextSaveSweepsWhatAKilledSaveLeft) {
  Open("rec.csv", Model1File(PlainRows(50, 4)));
  TempDir folder;
  const pid_t pid = fork();
  if (pid == 0) {
    InterferingUi ui;
    ui.when_busy = [] { raise(SIGKILL); };  // no handler runs: as a crash
    SaveResultFile(folder.File("first.csv"), ui);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  // Exactly one entry is left: the killed save's temporary file.
  ASSERT_EQ(folder.Entries().size(), 1u);
  const std::string left = folder.Entries()[0];
  // rfind from position 0 tests that the name begins with the prefix.
  EXPECT_EQ(left.rfind(".lumetra-", 0), 0u) << left;

  // The next save in that folder removes the leftover and leaves only its own result.
  EXPECT_TRUE(SaveResultFile(folder.File("second.csv"), ui_));
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"second.csv"});
}

// Without --force, a file that appears while the result is written (another run's) is kept.
TEST_F(SaveTest, KeepingAnExistingFileHoldsUpToTheLastStep) {
  Open("rec.csv", Model1File(PlainRows(50, 4)));
  const std::string target = dir_.File("out.csv");
  InterferingUi ui;
  // Another file takes the target's name while the result is being written.
  ui.when_busy = [&] { dir_.Write("out.csv", "the other run's result\r\n"); };
  // With keep_existing, the save gives up with kExists and no message rather than replacing that
  // file.
  EXPECT_EQ(SaveResultFile(target, ui, SaveOptions{.keep_existing = true}), SaveOutcome::kExists);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(ReadFileBytes(target), "the other run's result\r\n");
  // No temporary file is left next to the two.
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"out.csv", "rec.csv"}));

  // A dangling link counts as a file: saving through it would create a file elsewhere.
  const std::string link = dir_.File("link.csv");
  // link.csv points at a name that does not exist.
  ASSERT_EQ(symlink("elsewhere.csv", link.c_str()), 0);
  EXPECT_EQ(SaveResultFile(link, ui_, SaveOptions{.keep_existing = true}), SaveOutcome::kExists);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("elsewhere.csv")));
  EXPECT_TRUE(ui_.messages.empty());
}

// --- Dialogs and the user's files ----------------------------------------------------------

TEST_F(SaveTest, OverwriteQuestionNoAsksAgainAndYesReplaces) {
  Open("q.csv", WearableFile(1, 100, PlainRows(3, 1)));
  // The bytes a save to a fresh name writes; both replaced files are checked against them.
  const std::string expected = Save();
  const std::string target = dir_.Write("existing.csv", "old contents\r\n");

  // The first dialog picks the existing file. Answering No opens the dialog again, and the second
  // entry, nullopt, cancels it.
  ui_.save_files = {target, std::nullopt};
  ui_.answers = {false};
  S1Click(ui_);
  EXPECT_EQ(ui_.questions,
            (std::vector<Message>{{"CAUTION", "Do you want to overwrite the existing file?"}}));
  EXPECT_EQ(ui_.save_dialogs, 2);
  EXPECT_EQ(ReadFileBytes(target), "old contents\r\n");

  ui_ = ScriptedUi{};
  // Answering Yes writes the result over the file.
  ui_.save_files = {target};
  ui_.answers = {true};
  S1Click(ui_);
  EXPECT_EQ(ui_.questions.size(), 1u);
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_EQ(ReadFileBytes(target), expected);

  ui_ = ScriptedUi{};
  // A name that does not exist raises no question.
  const std::string fresh = dir_.File("fresh.csv");
  ui_.save_files = {fresh};
  S1Click(ui_);
  EXPECT_TRUE(ui_.questions.empty());
  EXPECT_EQ(ReadFileBytes(fresh), expected);
}

TEST_F(SaveTest, NothingLoadedMeansNoDialogAndNoFile) {
  // With nothing loaded, neither the menu command nor a direct call writes a file or shows a
  // message.
  ui_.save_files = {dir_.File("never.csv")};
  S1Click(ui_);
  EXPECT_EQ(ui_.save_dialogs, 0);
  EXPECT_FALSE(SaveResultFile(dir_.File("never.csv"), ui_));
  EXPECT_TRUE(dir_.Entries().empty());
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(SaveTest, SaveChangesNeitherTheStoreNorTheControls) {
  Open("s.csv", Model2File(PlainRows(20, 5)));
  Controls.AveComboBox = 2;
  AveComboBoxChange(ui_);
  // Captures the store when constructed; Unchanged compares the store against that capture.
  const StoreSnapshot before;
  const CONTROLS_TYPE controls = Controls;
  Save();
  EXPECT_TRUE(before.Unchanged());
  EXPECT_EQ(Controls.AveComboBox, controls.AveComboBox);
  for (int c = 0; c < 8; ++c)
    EXPECT_EQ(Controls.ChCheckBoxes[c].checked, controls.ChCheckBoxes[c].checked);
}

TEST_F(SaveTest, UncreatableFileIsReportedAndNothingIsWritten) {
  Open("c.csv", WearableFile(1, 100, PlainRows(3, 1)));
  const std::string plain_file = dir_.Write("plain.txt", "x");
  // A folder that does not exist, and a path beneath a plain file.
  std::vector<std::string> targets = {dir_.File("missing/folder/out.csv"), plain_file + "/out.csv"};
  // Only where /proc is present.
  if (access("/proc/self", F_OK) == 0)
    targets.push_back("/proc/lumetra-cmd-test.csv");  // no one may create here
  const std::string locked = dir_.File("locked");
  // A read-only folder, skipped for root, since mode 0555 does not stop root from creating files.
  if (geteuid() != 0 && mkdir(locked.c_str(), 0555) == 0) targets.push_back(locked + "/out.csv");
  for (const auto& target : targets) {
    SCOPED_TRACE(target);
    ui_ = ScriptedUi{};
    EXPECT_FALSE(SaveResultFile(target, ui_));
    EXPECT_EQ(ui_.messages, (std::vector<Message>{{"ERROR", "Unable to create file."}}));
    // The target itself must not exist afterwards.
    EXPECT_NE(access(target.c_str(), F_OK), 0);
  }
  std::vector<std::string> entries = {"c.csv", "plain.txt"};
  if (access(locked.c_str(), F_OK) == 0) {
    // The read-only folder stays empty; write permission is restored after the check.
    EXPECT_EQ(std::filesystem::is_empty(locked), true);
    // Inserted at position 1 to match the order Entries gives.
    entries.insert(entries.begin() + 1, "locked");
    chmod(locked.c_str(), 0755);
  }
  EXPECT_EQ(dir_.Entries(), entries);
}

// Saves in a child whose file size limit stops the write part way, as a full disk would.
struct LimitedSave {
  // ok defaults to true, so a child that never reports cannot pass as a refused save.
  bool ok = true;
  std::string messages;
};

LimitedSave SaveWithFileSizeLimit(const std::string& target, rlim_t limit) {
  int fds[2];
  // A pipe failure reports success with a note, which no refusal check accepts.
  if (pipe(fds) != 0) return {true, "pipe failed"};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // child.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit rl{limit, limit};
    // Soft and hard limits are both set to limit bytes, so no file the child writes can grow
    // beyond it.
    setrlimit(RLIMIT_FSIZE, &rl);
    ScriptedUi ui;
    const bool ok = SaveResultFile(target, ui);
    // The first byte is 1 or 0 for the result, followed by one "title: text" line per message.
    std::string report(1, ok ? '1' : '0');
    for (const auto& m : ui.messages) report += m.title + ": " + m.text + "\n";
    (void)!write(fds[1], report.data(), report.size());
    _exit(0);
  }
  // The parent closes its write end, or read would never see end of file.
  close(fds[1]);
  std::string report;
  char buf[256];
  // Reads until the child's end of the pipe closes, which happens when the child exits.
  for (ssize_t got; (got = read(fds[0], buf, sizeof buf)) > 0;)
    report.append(buf, static_cast<std::size_t>(got));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (report.empty()) return {true, "child reported nothing"};
  return {report[0] == '1', report.substr(1)};
}

TEST_F(SaveTest, FailedWriteIsReportedRemovesTheIncompleteFileAndKeepsTheTarget) {
  Open("big.csv", Model1File(PlainRows(200, 4)));  // tens of kilobytes
  const std::string old = "the user's earlier result\r\n";
  const std::string existing = dir_.Write("existing.csv", old);
  const std::vector<std::string> before = dir_.Entries();

  // A 4096-byte limit, well under the file's size.
  LimitedSave r = SaveWithFileSizeLimit(existing, 4096);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.messages, "ERROR: Unable to write file.\n");
  EXPECT_EQ(ReadFileBytes(existing), old);
  // Neither the old file nor the folder's entries changed.
  EXPECT_EQ(dir_.Entries(), before);

  r = SaveWithFileSizeLimit(dir_.File("new.csv"), 4096);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.messages, "ERROR: Unable to write file.\n");
  EXPECT_EQ(dir_.Entries(), before);

  // The same save without the limit succeeds: the limit, not the recording, failed it.
  r = SaveWithFileSizeLimit(existing, RLIM_INFINITY);
  EXPECT_TRUE(r.ok) << r.messages;
  EXPECT_NE(ReadFileBytes(existing), old);
}

TEST_F(SaveTest, FileIsSevenBitAsciiWithCrLfLineEnds) {
  Open("a.csv", Model1File(PlainRows(50, 4)));
  const std::string bytes = Save();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    ASSERT_LT(static_cast<unsigned char>(bytes[i]), 0x80) << i;
    // Every LF must follow a CR, and every CR must precede an LF.
    const bool lf_after_cr = bytes[i] != '\n' || (i > 0 && bytes[i - 1] == '\r');
    const bool cr_before_lf = bytes[i] != '\r' || (i + 1 < bytes.size() && bytes[i + 1] == '\n');
    ASSERT_TRUE(lf_after_cr && cr_before_lf) << "lone CR or LF at " << i;
  }
}

}  // namespace
}  // namespace lumetra
