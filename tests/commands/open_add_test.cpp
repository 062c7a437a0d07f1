// File > Open Add: a companion wearable file merged as one more channel, and every reason
// to refuse one.
#include "ingest/open_add.h"

#include <cstring>

#include "fixtures.h"
#include "processing/handlers.h"

namespace lumetra {
namespace {

using namespace cmdtest;

// The number of rows in both the loaded file and the companion unless a test asks for another
// length.
constexpr int kRecords = 4;

// Channel 2 of the loaded file: OXHb 1, 2, 3, 4; its own times, sequence, accelerations, events.
std::vector<Sample> LoadedRows(int n = kRecords) {
  auto rows = Rows(n, 1, [](int i, int) {
    const float v = static_cast<float>(i + 1);
    return Ch{v, -v, 2 * v, 50, v / 2, -v / 2};
  });
  for (auto& r : rows) r.gx = 0.5f;
  // "START 3" on record 1 is the loaded file's only event; ChannelFiveJoinsChannelTwo expects it
  // as start mark 1 in table 3 after the merge.
  rows[1].event = "START 3";
  return rows;
}

// The companion's values are ten times larger; its other columns differ and must not be read.
std::vector<Sample> AddedRows(int n = kRecords) {
  auto rows = Rows(n, 1, [](int i, int) {
    const float v = static_cast<float>(10 * (i + 1));
    return Ch{v, -v, 2 * v, 70, v / 2, -v / 2};
  });
  for (auto& r : rows) {
    // Every column that is not channel data differs from the loaded file, so a merge that read
    // them would show up in the checks.
    r.seq += 100;
    r.gx = -3;
    r.time = "1:00:00";
    // "END 4" must not become a mark: the merge test expects EndMark[4] to stay empty.
    r.event = "END 4";
  }
  return rows;
}

class OpenAddTest : public CommandTest {
 protected:
  void SetUp() override {
    // Each test starts with the channel-2 file loaded.
    CommandTest::SetUp();
    LoadTwo();
  }
  void LoadTwo(int n = kRecords) {
    // The reset clears any earlier load or merge, so loops can start each case from the same
    // state.
    ResetProgram();
    ui_ = ScriptedUi{};
    ASSERT_EQ(OpenText(dir_, "two.csv", WearableFile(2, 100, LoadedRows(n)), ui_),
              OpenResult::kLoaded);
  }
  OpenAddOutcome Add(const std::string& content, const std::string& name = "add.csv") {
    // A fresh ScriptedUi means the messages and repaints checked afterwards come only from this
    // Add.
    ui_ = ScriptedUi{};
    return OpenAddCommand(dir_.Write(name, content), ui_);
  }

  TempDir dir_;
  ScriptedUi ui_;
};

TEST_F(OpenAddTest, ChannelFiveJoinsChannelTwo) {
  // The cursor is placed on a record so the test can see the merge clear it to -1.
  CursorIndex = 2;
  // A copy of all records before the merge, to check that the first file's own columns survive.
  const std::vector<DATA_TYPE> before(DataBuf, DataBuf + DataCount);
  ASSERT_EQ(Add(WearableFile(5, 100, AddedRows())), OpenAddOutcome::kMerged);
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_EQ(DataCount, kRecords);
  EXPECT_EQ(ChCount, 5);
  EXPECT_EQ(FileCh, 5);
  EXPECT_EQ(DeviceType, -1);
  EXPECT_EQ(CursorIndex, -1);
  EXPECT_EQ(ui_.repainted, unsigned{kAllGraphs});

  const CONTROLS_TYPE& w = Controls;
  // Indexes 2 and 3 are channels 3 and 4, which lie between the loaded channels: shown but
  // disabled and unchecked.
  for (int c : {2, 3}) {
    EXPECT_TRUE(w.ChCheckBoxes[c].visible && !w.ChCheckBoxes[c].enabled &&
                !w.ChCheckBoxes[c].checked)
        << c;
    EXPECT_TRUE(w.ChRadioButtons[c].visible && !w.ChRadioButtons[c].enabled &&
                !w.ChRadioButtons[c].checked)
        << c;
  }
  // Channel 5 is enabled and checked for display but not selected. The selected channel is still
  // index 1.
  EXPECT_TRUE(w.ChCheckBoxes[4].visible && w.ChCheckBoxes[4].enabled && w.ChCheckBoxes[4].checked);
  EXPECT_TRUE(w.ChRadioButtons[4].visible && w.ChRadioButtons[4].enabled);
  EXPECT_FALSE(w.ChRadioButtons[4].checked);
  EXPECT_EQ(SelCh, 1);  // still channel 2
  EXPECT_TRUE(w.ChCheckBoxes[1].enabled && w.ChCheckBoxes[1].checked);
  EXPECT_FALSE(w.ChCheckBoxes[5].visible);

  for (int i = 0; i < kRecords; ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    const DATA_TYPE& d = DataBuf[i];
    const float v = static_cast<float>(10 * (i + 1));
    // StO2 is 70 percent in the file and is stored as 0.7. Record 0 expects 10, -10, 20, 0.7, 5,
    // -5.
    const float expected[6] = {v, -v, 2 * v, 0.7f, v / 2, -v / 2};
    for (int s = 0; s < 6; ++s)
      EXPECT_EQ(d.block[kRawBlock(4)].val[s], expected[s]) << "series " << s;
    // The first file's own columns stay.
    EXPECT_EQ(d.time, before[static_cast<std::size_t>(i)].time);
    EXPECT_EQ(d.seq, before[static_cast<std::size_t>(i)].seq);
    EXPECT_EQ(d.gx, 0.5f);
    // Channel 2's block stays byte for byte as loaded.
    EXPECT_EQ(std::memcmp(&d.block[1], &before[static_cast<std::size_t>(i)].block[1],
                          sizeof(CH_DATA_TYPE)),
              0);
    // Derived signals recomputed: channel 5 smoothed (none: a copy), the average of 2 and 5.
    EXPECT_EQ(d.block[kSmoothBlock(4)].val[0], v);
    // Record 0 averages channel 2's 1 and channel 5's 10, giving 5.5.
    EXPECT_EQ(d.block[kAddBlock].val[0], (static_cast<float>(i + 1) + v) / 2);
    EXPECT_EQ(d.block[kSmoothAddBlock].val[0], d.block[kAddBlock].val[0]);
  }
  EXPECT_EQ(StartMark[3][0], 1);
  EXPECT_EQ(EndMark[4][0], -1);
  EXPECT_EQ(Controls.OpenFileName, dir_.File("add.csv"));
}

TEST_F(OpenAddTest, ALowerChannelJoinsWithoutShowingMore) {
  // After channel 5, channel 3 is added. ChCount stays at the highest channel, 5, while FileCh
  // follows the last file added.
  ASSERT_EQ(Add(WearableFile(5, 100, AddedRows())), OpenAddOutcome::kMerged);
  ASSERT_EQ(Add(WearableFile(3, 100, AddedRows())), OpenAddOutcome::kMerged);
  EXPECT_EQ(ChCount, 5);
  EXPECT_EQ(FileCh, 3);
  EXPECT_TRUE(Controls.ChCheckBoxes[2].enabled && Controls.ChCheckBoxes[2].checked);
  EXPECT_FALSE(Controls.ChCheckBoxes[3].enabled);
  // Average of channels 2, 3 and 5 for record 0: (1 + 10 + 10) / 3.
  EXPECT_EQ(DataBuf[0].block[kAddBlock].val[0], static_cast<float>(21.0 / 3));
}

struct RefusalCase {
  const char* name;
  std::string content;
  std::string message;
  // Refusals found before the channel number is read leave FileCh at 2. Later ones leave the
  // companion's number, even 0 or 9.
  int file_ch;  // FileCh afterwards
};

std::string WithLine(std::string text, int line, const std::string& replacement) {
  auto lines = SplitLines(text);
  // Line indexes count from 0; .at throws if the text has fewer lines.
  lines.at(static_cast<std::size_t>(line)) = replacement;
  return Lines(lines);
}

TEST_F(OpenAddTest, RefusedHeadersChangeNothing) {
  // A valid channel-5 companion, added after every refusal to show that the command still works.
  const std::string five = WearableFile(5, 100, AddedRows());
  const std::vector<RefusalCase> cases = {
      {"a model file", Model1File(PlainRows(4, 4)), "This menu can only be used for Kq70.", 2},
      {"started one second later", WearableFile(5, 100, AddedRows(), StartAt{2021, 3, 4, 5, 6, 8}),
       "Add only the simultaneously measured data file.", 2},
      {"started one day earlier", WearableFile(5, 100, AddedRows(), StartAt{2021, 3, 3, 5, 6, 7}),
       "Add only the simultaneously measured data file.", 2},
      {"the loaded channel again", WearableFile(2, 100, AddedRows()), "Already loaded file.", 2},
      {"another sampling period", WearableFile(5, 200, AddedRows()), "Data format error.", 5},
      {"period missing", WithLine(five, 3, "5"), "Data format error.", 5},
      {"channel 9", WearableFile(9, 100, AddedRows()), "Data format error.", 9},
      {"channel 0", WearableFile(0, 100, AddedRows()), "Data format error.", 0},
      {"third line without Kq70", WithLine(five, 2, "ch,a,b,c,d,e,f,g,h,i,j,Kq71"),
       "Data format error.", 2},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    LoadTwo();
    // Taken after each reload, so Unchanged covers only the refused Add.
    const StoreSnapshot before;
    const CONTROLS_TYPE controls = Controls;
    EXPECT_EQ(Add(tc.content), OpenAddOutcome::kRefused);
    EXPECT_EQ(ui_.messages, (std::vector<Message>{{"ERROR", tc.message}}));
    EXPECT_TRUE(before.Unchanged());
    EXPECT_EQ(ChCount, 2);
    EXPECT_EQ(FileCh, tc.file_ch);
    EXPECT_EQ(DeviceType, -1);
    // The first eight check boxes must keep their visible, enabled and checked states exactly.
    for (int c = 0; c < 8; ++c) {
      EXPECT_EQ(Controls.ChCheckBoxes[c].visible, controls.ChCheckBoxes[c].visible) << c;
      EXPECT_EQ(Controls.ChCheckBoxes[c].enabled, controls.ChCheckBoxes[c].enabled) << c;
      EXPECT_EQ(Controls.ChCheckBoxes[c].checked, controls.ChCheckBoxes[c].checked) << c;
    }
    // Even a refusal repaints every graph.
    EXPECT_EQ(ui_.repainted, unsigned{kAllGraphs});
    // Open Add keeps working after a refusal.
    EXPECT_EQ(Add(five), OpenAddOutcome::kMerged);
    EXPECT_EQ(ChCount, 5);
  }
}

TEST_F(OpenAddTest, Utf16CompanionSaysSoAndChangesNothing) {
  std::string wide = "\xFF\xFE";
  // A UTF-16LE byte order mark, then each byte followed by a zero byte, turns the valid companion
  // into UTF-16 text.
  for (char c : WearableFile(5, 100, AddedRows())) wide += std::string{c, '\0'};
  const StoreSnapshot before;
  EXPECT_EQ(Add(wide), OpenAddOutcome::kRefused);
  EXPECT_EQ(ui_.messages,
            (std::vector<Message>{
                {"ERROR", "The file is UTF-16 text. Save it as CSV in UTF-8 and open it again."}}));
  EXPECT_TRUE(before.Unchanged());
  EXPECT_EQ(ChCount, 2);
  EXPECT_EQ(FileCh, 2);
  EXPECT_EQ(Add(WearableFile(5, 100, AddedRows())), OpenAddOutcome::kMerged);
}

TEST_F(OpenAddTest, StartLineWithShortDateFieldsSkipsTheSimultaneityTest) {
  std::string text = WearableFile(5, 100, AddedRows(), StartAt{2030, 1, 1, 0, 0, 0});
  const std::string w = kWide;
  text = WithLine(
      text, 0,
      w + w + "," + w + w + "," + w + w + ",," + w + w + w + w + ",1" + w + ",2" + w + ",3" + w);
  EXPECT_EQ(Add(text), OpenAddOutcome::kMerged);
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_EQ(ChCount, 5);
}

TEST_F(OpenAddTest, ProcessingResultFileLoadedRefusesEveryAdd) {
  // A wearable result file keeps DeviceType -1, yet it is no place to add channels.
  const std::string result =
      Lines({"SOURCE,two.csv,COMP,NORM,1,CH2", "S/N,Kq70,RATE,100", "START 2021/03/04 05:06:07",
             "END   2021/03/04 05:06:09", ",,,,,,CH2",
             "TIME,SEQ,Acceleration x[G],Acceleration y[G],Acceleration z[G],EVENT,ERROR,"
             "OXHb-35[mM],DXHb-35[mM],TOHb-35[mM],Sto2-35[%],ERROR,OXHb-4[mM],DXHb-4[mM]",
             "00:00:00,1, 0.00, 0.00, 0.00,,, 1.0000, 1.0000, 1.0000, 50.00,, 1.0000, 1.0000"});
  // A result file, with its SOURCE line and formatted columns, loaded as the current recording.
  ASSERT_EQ(OpenText(dir_, "result.csv", result, ui_), OpenResult::kLoaded);
  ASSERT_EQ(DeviceType, -1);
  EXPECT_FALSE(Controls.O2.visible);
  const StoreSnapshot before;
  EXPECT_EQ(Add(WearableFile(5, 100, AddedRows())), OpenAddOutcome::kRefused);
  EXPECT_EQ(ui_.messages,
            (std::vector<Message>{{"ERROR", "This menu can only be used for Kq70."}}));
  EXPECT_TRUE(before.Unchanged());
  EXPECT_EQ(ChCount, 2);
}

TEST_F(OpenAddTest, NothingHappensUnlessAWearableMeasurementIsLoaded) {
  // A model 1 recording leaves the O2 button hidden; Add and O2Click must then do nothing at all.
  ASSERT_EQ(OpenText(dir_, "m.csv", Model1File(PlainRows(3, 4)), ui_), OpenResult::kLoaded);
  EXPECT_FALSE(Controls.O2.visible);
  const StoreSnapshot before;
  EXPECT_EQ(Add(WearableFile(5, 100, AddedRows())), OpenAddOutcome::kIgnored);
  ui_.open_files.push_back(dir_.File("add.csv"));
  O2Click(ui_);
  // The scripted path is still queued, which proves O2Click never asked for a file.
  EXPECT_EQ(ui_.open_files.size(), 1u);  // no dialog was shown
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_EQ(ui_.repaints, 0);
  EXPECT_TRUE(before.Unchanged());
  EXPECT_EQ(ChCount, 4);
}

TEST_F(OpenAddTest, MalformedDataRowStopsTheMergeWithoutLoadingTheChannel) {
  auto added = AddedRows();
  std::string text = WearableFile(5, 100, added);
  const std::string third = WearableRow(added[2]);
  text = WithLine(text, 5 + 2, third.substr(0, third.rfind(',')));  // 13 fields
  const float average_before = DataBuf[0].block[kAddBlock].val[0];
  EXPECT_EQ(Add(text), OpenAddOutcome::kRefused);
  EXPECT_EQ(ui_.messages, (std::vector<Message>{{"ERROR", "Data format error."}}));
  // Rows merged before the bad one stay, but the channel is not loaded.
  EXPECT_EQ(DataBuf[0].block[kRawBlock(4)].val[0], 10.0f);
  EXPECT_EQ(DataBuf[1].block[kRawBlock(4)].val[0], 20.0f);
  EXPECT_EQ(DataBuf[2].block[kRawBlock(4)].val[0], 0.0f);
  EXPECT_EQ(ChCount, 2);
  EXPECT_FALSE(Controls.ChCheckBoxes[4].visible);
  EXPECT_FALSE(Controls.ChCheckBoxes[4].enabled);
  // The average and the smoothed channel 5 are not recomputed, because the channel was never
  // loaded.
  EXPECT_EQ(DataBuf[0].block[kAddBlock].val[0], average_before);
  EXPECT_EQ(DataBuf[0].block[kSmoothBlock(4)].val[0], 0.0f);
}

TEST_F(OpenAddTest, ConversionErrorEndsTheCommandBeforeTheChannelIsLoaded) {
  auto added = AddedRows();
  std::string text = WearableFile(5, 100, added);
  auto f = SplitFields(WearableRow(added[1]));
  // Field 6 is OXY, as laid out by WearableRow. The message must quote the text that failed to
  // convert.
  f[6] = "1.2.3";
  text = WithLine(text, 5 + 1, Join(f, ","));
  EXPECT_EQ(Add(text), OpenAddOutcome::kConversionError);
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].title, "ERROR");
  EXPECT_NE(ui_.messages[0].text.find("1.2.3"), std::string::npos) << ui_.messages[0].text;
  EXPECT_EQ(ChCount, 2);
  EXPECT_FALSE(Controls.ChCheckBoxes[4].enabled);
}

struct LengthCase {
  int loaded, added;
};

TEST_F(OpenAddTest, CompanionOfAnotherLengthFillsOnlyTheCommonRecords) {
  // One companion is shorter than the loaded file and one is longer. Only the common records get
  // channel 5, and DataCount keeps the loaded length.
  for (const LengthCase tc : {LengthCase{5, 3}, LengthCase{3, 7}}) {
    SCOPED_TRACE(std::to_string(tc.added) + " rows added to " + std::to_string(tc.loaded));
    LoadTwo(tc.loaded);
    // A copy of the record just past the loaded data, to show that a longer companion writes
    // nothing beyond it.
    const DATA_TYPE after_last = DataBuf[tc.loaded];
    EXPECT_EQ(Add(WearableFile(5, 100, AddedRows(tc.added))), OpenAddOutcome::kMerged);
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(DataCount, tc.loaded);
    EXPECT_EQ(ChCount, 5);
    for (int i = 0; i < tc.loaded; ++i)
      EXPECT_EQ(DataBuf[i].block[kRawBlock(4)].val[0],
                i < tc.added ? static_cast<float>(10 * (i + 1)) : 0.0f)
          << i;
    const DATA_TYPE now_last = DataBuf[tc.loaded];
    EXPECT_EQ(std::memcmp(&after_last, &now_last, sizeof(DATA_TYPE)), 0);
  }
}

}  // namespace
}  // namespace lumetra
