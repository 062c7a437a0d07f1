// File > Open's set-up after the read: labels, status bar, region and channel controls,
// condition controls, menu items, derived signals and the view.
#include <cstring>

#include "fixtures.h"
#include "ingest/open_command.h"
#include "processing/handlers.h"

namespace lumetra {
namespace {

using namespace cmdtest;

// Expected control states. Every comparison goes through State(), so only the three flags visible,
// enabled and checked count.
constexpr CONTROL_STATE kShownOn{true, true, true};
constexpr CONTROL_STATE kShownEnabled{true, true, false};
constexpr CONTROL_STATE kShownDisabled{true, false, false};
constexpr CONTROL_STATE kShownDisabledChecked{true, false, true};
constexpr CONTROL_STATE kHidden{false, false, false};

// Spells a control out as one string such as "shown disabled unchecked", so a failed comparison
// prints all three flags of both sides.
std::string State(const CONTROL_STATE& c) {
  return std::string(c.visible ? "shown" : "hidden") + (c.enabled ? " enabled" : " disabled") +
         (c.checked ? " checked" : " unchecked");
}

// what names the control in the failure message, for example "CH3 radio".
void ExpectControl(const CONTROL_STATE& actual, const CONTROL_STATE& expected,
                   const std::string& what) {
  EXPECT_EQ(State(actual), State(expected)) << what;
}

// Checks all eight channel check boxes and radio buttons of the global Controls against the
// expected lists. Each list must hold at least eight entries, and index c is reported as CH c+1.
void ExpectChannels(const std::vector<CONTROL_STATE>& boxes,
                    const std::vector<CONTROL_STATE>& radios) {
  for (int c = 0; c < 8; ++c) {
    ExpectControl(Controls.ChCheckBoxes[c], boxes[static_cast<std::size_t>(c)],
                  "CH" + std::to_string(c + 1) + " box");
    ExpectControl(Controls.ChRadioButtons[c], radios[static_cast<std::size_t>(c)],
                  "CH" + std::to_string(c + 1) + " radio");
  }
}

// Controls as an earlier file and the user may have left them, none of them what the next
// Open should leave.
void Scramble() {
  CONTROLS_TYPE& w = Controls;
  for (int c = 0; c < 8; ++c) {
    // Odd indices (CH2, CH4, CH6, CH8) are checked and every box is shown and enabled, so any box
    // that Open fails to set keeps a visibly wrong state.
    w.ChCheckBoxes[c] = {true, true, c % 2 == 1};
    // Only the seventh radio is checked, matching SelCh = 6, so a test sees the selection move to
    // the channel the new file picks.
    w.ChRadioButtons[c] = {true, true, c == 6};
  }
  SelCh = 6;
  // Region 1 is shown, enabled and unchecked. The model tests expect it left that way when region
  // 2 exists, and forced checked when it does not.
  w.Region1CheckBox = {true, true, false};
  w.OriginPanel.visible = true;
  // The condition groups are disabled and GroupBox6 is hidden, the opposite of what a measurement
  // file must leave.
  w.GroupBox2.enabled = w.GroupBox3.enabled = w.GroupBox4.enabled = false;
  w.GroupBox6.visible = false;
  // A button-face colour and a stale note, where a measurement file must leave the panel white and
  // empty.
  w.Panel3Color = kPanelButtonFace;
  w.Panel3Text = "stale";
  w.O2.visible = true;
  w.S1.enabled = false;
  w.HDMSH1.enabled = true;
  // The caption a ZIZI result file sets; every other Open must put "Surface" back.
  w.Region2Caption = "ExBrain";
  // A stale view: the view rule must reset SamplesPerPixel to 1 and recompute the scroll bar.
  SamplesPerPixel = 4;
  ScrollState = {true, 500, 123};
  StatusBarText = "stale";
}

// Wearable-device and model files leave the condition controls open to the user.
void ExpectMeasurementControls(bool wearable, bool zizi_ready) {
  // O2 is expected shown only for a wearable file, and HDMSH1 enabled only when the ZIZI tool is
  // ready. Every other control is expected the same for all measurement files.
  const CONTROLS_TYPE& w = Controls;
  EXPECT_EQ(w.O2.visible, wearable);
  EXPECT_TRUE(w.S1.enabled);
  EXPECT_EQ(w.HDMSH1.enabled, zizi_ready);
  EXPECT_FALSE(w.OriginPanel.visible);
  EXPECT_TRUE(w.GroupBox2.enabled);
  EXPECT_TRUE(w.GroupBox3.enabled);
  EXPECT_TRUE(w.GroupBox4.enabled);
  EXPECT_TRUE(w.GroupBox6.visible);
  EXPECT_EQ(w.Panel3Color, kPanelWhite);
  EXPECT_EQ(w.Panel3Text, "");
  EXPECT_TRUE(w.RecordingLabels.visible);
  EXPECT_EQ(w.Region2Caption, "Surface");
}

// A result file shows its conditions read-only: the display and data modes (1 or 2) and the
// average it was written with, the condition groups and Save disabled, and a note that names
// the original recording.
void ExpectResultFileControls(int disp_mode, int data_mode, int ave, const std::string& original) {
  // Each mode is given as 1 or 2 and checked against both radio buttons of its pair, so exactly
  // one of them must be checked. ave is the combo index, not the width: width 5 in the file is
  // index 2, and width 11 is index 5.
  const CONTROLS_TYPE& w = Controls;
  EXPECT_EQ(w.DispMode1RadioButton.checked, disp_mode == 1);
  EXPECT_EQ(w.DispMode2RadioButton.checked, disp_mode == 2);
  EXPECT_EQ(w.Mode1RadioButton.checked, data_mode == 1);
  EXPECT_EQ(w.Mode2RadioButton.checked, data_mode == 2);
  EXPECT_EQ(w.AveComboBox, ave);
  EXPECT_FALSE(w.GroupBox2.enabled);
  EXPECT_FALSE(w.GroupBox3.enabled);
  EXPECT_FALSE(w.GroupBox4.enabled);
  EXPECT_FALSE(w.S1.enabled);
  EXPECT_EQ(w.Panel3Text,
            "It can only be displayed because it is a processing result file.(Original:" +
                original + ")");
}

// Each test gets its own temporary folder for the files it opens, and a scripted UI that records
// messages, questions and repaints.
class OpenSetUpTest : public CommandTest {
 protected:
  TempDir dir_;
  ScriptedUi ui_;
};

TEST_F(OpenSetUpTest, WearableFileEnablesOnlyItsOwnChannel) {
  // Runs the whole open twice, without and with the ZIZI tool, each time from a reset program and
  // scrambled controls.
  for (bool zizi_ready : {false, true}) {
    SCOPED_TRACE(zizi_ready ? "ZIZI ready" : "no ZIZI tool");
    ResetProgram();
    ZiziReady = zizi_ready;
    Scramble();
    // A fresh ScriptedUi per pass, so the messages and repaints of the first pass cannot satisfy
    // the second.
    ui_ = ScriptedUi{};
    // A wearable file for channel 3 with a 100 ms period and ten rows.
    ASSERT_EQ(OpenText(dir_, "wear3.csv", WearableFile(3, 100, PlainRows(10, 1)), ui_),
              OpenResult::kLoaded);
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(DataCount, 10);
    // Channels below the file's channel are shown but locked, the file's own channel is on, and
    // those above it are hidden.
    ExpectChannels(
        {kShownDisabled, kShownDisabled, kShownOn, kHidden, kHidden, kHidden, kHidden, kHidden},
        {kShownDisabled, kShownDisabled, kShownOn, kHidden, kHidden, kHidden, kHidden, kHidden});
    // SelCh is zero-based, so channel 3 is index 2.
    EXPECT_EQ(SelCh, 2);
    ExpectMeasurementControls(true, zizi_ready);
    EXPECT_EQ(Controls.StartTimeLabel2, "2021/03/04 05:06:07");
    EXPECT_EQ(Controls.EndTimeLabel2, "2021/03/04 05:06:16");
    // The record count, then the sampling period in milliseconds.
    EXPECT_EQ(Controls.CountLabel2, "10 (100[ms])");
    EXPECT_EQ(StatusBarText, "FileName[ wear3.csv ]    DeviceID[ Kq70 ]");
    ExpectControl(Controls.Region2CheckBox, {true, true, false}, "Region2CheckBox");
    EXPECT_TRUE(Controls.Region1CheckBox.enabled);
    // Every graph is repainted, not only those the changed controls touch.
    EXPECT_EQ(ui_.repainted, unsigned{kAllGraphs});
    // The derived signals follow the set-up: the average holds the one enabled channel.
    for (int i = 0; i < DataCount; ++i) {
      // With a single enabled channel, the average must equal that channel's raw value. Smoothing
      // at the reset width of one point must leave the value unchanged.
      EXPECT_EQ(DataBuf[i].block[kAddBlock].val[0], DataBuf[i].block[kRawBlock(2)].val[0]) << i;
      EXPECT_EQ(DataBuf[i].block[kSmoothBlock(2)].val[1], DataBuf[i].block[kRawBlock(2)].val[1])
          << i;
    }
    // Ties the comparisons above to real data: in an all-zero store they would hold trivially.
    EXPECT_EQ(DataBuf[0].block[kRawBlock(2)].val[0], 1.0f);
  }
}

// One model layout: the file, the device type Open should report, how many channel controls it
// shows, and whether it has region 2.
struct ModelCase {
  const char* name;
  std::string content;
  int device_type, channels;
  bool region2;
};

TEST_F(OpenSetUpTest, ModelFilesCheckEveryChannelAndSelectTheFirst) {
  // Model 4 uses Model3File's layout; only the device ID "Kq704" sets it apart, and it must still
  // come out as device type 4.
  const std::vector<ModelCase> cases = {
      {"model 1", Model1File(PlainRows(4, 4)), 1, 4, true},
      {"model 2", Model2File(PlainRows(4, 5)), 2, 5, true},
      {"model 3", Model3File(PlainRows(4, 2)), 3, 2, false},
      {"model 4", Model3File(PlainRows(4, 2), "Kq704"), 4, 2, false},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    ResetProgram();
    Scramble();
    ui_ = ScriptedUi{};
    ASSERT_EQ(OpenText(dir_, "model.csv", tc.content, ui_), OpenResult::kLoaded);
    EXPECT_EQ(DeviceType, tc.device_type);
    std::vector<CONTROL_STATE> boxes, radios;
    for (int c = 0; c < 8; ++c) {
      boxes.push_back(c < tc.channels ? kShownOn : kHidden);
      // Only the first radio is checked; the other loaded channels stay selectable.
      radios.push_back(c == 0 ? kShownOn : c < tc.channels ? kShownEnabled : kHidden);
    }
    ExpectChannels(boxes, radios);
    EXPECT_EQ(SelCh, 0);
    ExpectMeasurementControls(false, false);
    // The five region-2 controls are shown exactly when the model has region 2.
    for (CONTROL_STATE* c :
         {&Controls.Region2CheckBox, &Controls.Region2Data1CheckBox, &Controls.Region2Data2CheckBox,
          &Controls.Region2Data1Label, &Controls.Region2Data2Label})
      EXPECT_EQ(c->visible, tc.region2);
    // With region 2, region 1 keeps the unchecked state Scramble gave it. Without region 2, region
    // 1 is locked in the checked state, so the only region cannot be switched off.
    if (tc.region2) {
      EXPECT_TRUE(Controls.Region1CheckBox.enabled);
      EXPECT_FALSE(Controls.Region1CheckBox.checked);  // left as it was
    } else {
      EXPECT_FALSE(Controls.Region1CheckBox.enabled);
      EXPECT_TRUE(Controls.Region1CheckBox.checked);
    }
    // Every channel counts in the average: row 0 holds 1, 1.25, 1.5 ... in its channels.
    float sum = 0;
    // For example, model 1 with four channels gives (1 + 1.25 + 1.5 + 1.75) / 4 = 1.375, and model
    // 3 with two gives (1 + 1.25) / 2 = 1.125.
    for (int c = 0; c < tc.channels; ++c) sum += 1.0f + 0.25f * static_cast<float>(c);
    EXPECT_FLOAT_EQ(DataBuf[0].block[kAddBlock].val[0], sum / static_cast<float>(tc.channels));
    // DeviceID is the global that Open set from the file, so this checks only the status bar's
    // format.
    EXPECT_EQ(StatusBarText, "FileName[ model.csv ]    DeviceID[ " + DeviceID + " ]");
  }
}

// --- Processing-result files -------------------------------------------------------------

std::string ProcTitles(int groups, bool zizi, bool second_pair) {
  // The six leading columns of every result row, in the order ProcRow fills them.
  std::string s = "TIME,SEQ,Acceleration x[G],Acceleration y[G],Acceleration z[G],EVENT";
  for (int g = 0; g < groups; ++g) {
    // Each group opens with its first error column and the four main values.
    s += ",ERROR,OXHb-35[mM],DXHb-35[mM],TOHb-35[mM],Sto2-35[%]";
    // ZIZI groups add the four component columns instead of the second error column and its pair.
    // A group with neither has only five columns.
    if (zizi)
      s += ",OXHb-CF[mM],DXHb-CF[mM],OXHb-CS[mM],DXHb-CS[mM]";
    else if (second_pair)
      s += ",ERROR,OXHb-4[mM],DXHb-4[mM]";
  }
  return s;
}

// A row of a result file: time, seq, accelerations, event, then the groups' fields as given.
std::string ProcRow(int seq, const std::vector<std::vector<std::string>>& groups) {
  // The time is built as "00:00:0" followed by seq-1, so seq must lie between 1 and 10. The
  // accelerations are zero, and the trailing comma leaves EVENT empty.
  std::string s =
      "00:00:0" + std::to_string(seq - 1) + "," + std::to_string(seq) + ", 0.00, 0.00, 0.00,";
  // Each group's fields follow a comma of their own, so a group must have as many fields as
  // ProcTitles gives its columns.
  for (const auto& g : groups) s += "," + Join(g, ",");
  return s;
}

// Six header lines in fixed order (conditions, device, start, end, channel labels, titles), then
// the data rows.
std::string ProcFile(const std::string& conditions, const std::string& device,
                     const std::string& labels, const std::string& titles,
                     const std::vector<std::string>& rows) {
  std::vector<std::string> lines = {
      conditions, device, "START 2021/03/04 05:06:07", "END   2021/03/04 05:06:09", labels, titles};
  lines.insert(lines.end(), rows.begin(), rows.end());
  return Lines(lines);
}

// Eight fields, matching a group with a second pair: no errors, OXHb 0.1, DXHb -0.2, TOHb 0.3,
// StO2 65.50 percent, an empty second error column and the pair.
const std::vector<std::string> kGroupA = {"",       " 0.1000", "-0.2000", " 0.3000",
                                          " 65.50", "",        " 0.0500", "-0.0500"};
// Like kGroupA, but with the first error column set and other values, so the two groups can be
// told apart in the store.
const std::vector<std::string> kGroupB = {"E",      " 1.5000", " 2.5000", " 3.5000",
                                          " 70.00", "",        " 0.2500", " 0.7500"};

TEST_F(OpenSetUpTest, ComparisonResultFileShowsItsConditionsReadOnly) {
  ZiziReady = true;
  Scramble();
  // Channels 2 and 5 compared in normal data at width 5. The label line puts CH2 and CH5 eight
  // columns apart, one group each.
  const std::string text = ProcFile(
      "SOURCE,orig meas.csv,COMP,NORM,5,CH25", "S/N,Kq70,RATE,100", ",,,,,,CH2,,,,,,,,CH5",
      ProcTitles(2, false, true), {ProcRow(1, {kGroupA, kGroupB}), ProcRow(2, {kGroupB, kGroupA})});
  ASSERT_EQ(OpenText(dir_, "result.csv", text, ui_), OpenResult::kLoaded);
  EXPECT_TRUE(ui_.messages.empty());
  // ChCount is the highest channel named, not the number of groups.
  EXPECT_EQ(ChCount, 5);
  // Loaded channels the file does not name are shown, disabled and unchecked. The named ones are
  // checked, and only CH2, the first of them, has its radio checked.
  ExpectChannels({kShownDisabled, kShownOn, kShownDisabled, kShownDisabled, kShownOn, kHidden,
                  kHidden, kHidden},
                 {kShownDisabled, kShownOn, kShownDisabled, kShownDisabled, kShownEnabled, kHidden,
                  kHidden, kHidden});
  EXPECT_EQ(SelCh, 1);
  ExpectResultFileControls(1, 1, 2, "orig meas.csv");
  const CONTROLS_TYPE& w = Controls;
  // HDMSH1 stays disabled for a result file even though ZiziReady is true.
  EXPECT_FALSE(w.HDMSH1.enabled);
  EXPECT_FALSE(w.O2.visible);
  EXPECT_FALSE(w.OriginPanel.visible);
  EXPECT_EQ(w.Panel3Color, kPanelButtonFace);
  EXPECT_TRUE(w.RecordingLabels.visible);
  EXPECT_EQ(w.CountLabel2, "2 (100[ms])");
  EXPECT_EQ(StatusBarText, "FileName[ result.csv ]    DeviceID[ Kq70 ]");
  EXPECT_EQ(w.Region2Caption, "Surface");
  // The values stay as the file holds them; nothing was averaged or smoothed over.
  EXPECT_FLOAT_EQ(DataBuf[0].block[kSmoothBlock(1)].val[0], 0.1f);
  // CH5's group in row 0 is kGroupB, whose OXHb 1.5 also goes to the differential block of channel
  // index 4.
  EXPECT_FLOAT_EQ(DataBuf[0].block[kDiffBlock(4)].val[0], 1.5f);
  // Row 1's CH2 group is kGroupB, whose StO2 of 70.00 percent is stored as the fraction 0.7.
  EXPECT_FLOAT_EQ(DataBuf[1].block[kSmoothBlock(1)].val[3], 0.7f);
  // The average and raw blocks stay zero: Open takes the values in and recomputes nothing from
  // them.
  EXPECT_EQ(DataBuf[0].block[kAddBlock].val[0], 0.0f);
  EXPECT_EQ(DataBuf[0].block[kRawBlock(1)].val[0], 0.0f);
}

TEST_F(OpenSetUpTest, AverageResultFileDisablesItsChannelsAndSelectsTheFirst) {
  Scramble();
  const std::string text =
      ProcFile("SOURCE,rec.csv,ADD,DIFF,11,CH34", "S/N,Kq701,RATE,100", ",,,,,,ADD",
               ProcTitles(1, false, true), {ProcRow(1, {kGroupA}), ProcRow(2, {kGroupB})});
  ASSERT_EQ(OpenText(dir_, "avg.csv", text, ui_), OpenResult::kLoaded);
  EXPECT_EQ(ChCount, 4);
  // Both averaged channels are checked, and they are locked like every other loaded channel; the
  // radio of CH3, the first, is checked.
  ExpectChannels({kShownDisabled, kShownDisabled, kShownDisabledChecked, kShownDisabledChecked,
                  kHidden, kHidden, kHidden, kHidden},
                 {kShownDisabled, kShownDisabled, kShownDisabledChecked, kShownDisabled, kHidden,
                  kHidden, kHidden, kHidden});
  EXPECT_EQ(SelCh, 2);
  // ADD and DIFF both map to mode 2, and width 11 maps to combo index 5.
  ExpectResultFileControls(2, 2, 5, "rec.csv");
  // The average sits where both displays look; the CH clicks of the set-up recompute nothing.
  EXPECT_FLOAT_EQ(DataBuf[1].block[kSmoothAddBlock].val[0], 1.5f);
  EXPECT_FLOAT_EQ(DataBuf[1].block[kDiffAddBlock].val[0], 1.5f);
  EXPECT_FLOAT_EQ(DataBuf[1].block[kDiffBlock(0)].val[0], 1.5f);
  EXPECT_EQ(DataBuf[1].block[kAddBlock].val[0], 0.0f);
}

TEST_F(OpenSetUpTest, ZiziComponentsShowTheOriginPanelUntilTheNextOpen) {
  // Nine fields per group: the first error column, four main values and four ZIZI components, with
  // no second error column.
  const std::vector<std::string> zizi_group = {"",        " 0.1000", " 0.2000", " 0.3000", " 50.00",
                                               " 0.0100", " 0.0200", " 0.0300", " 0.0400"};
  const std::string text =
      ProcFile("SOURCE,m3.csv,COMP,NORM,1,CH12", "S/N,Kq703,RATE,100", ",,,,,,CH1,,,,,,,,,CH2",
               ProcTitles(2, true, false), {ProcRow(1, {zizi_group, zizi_group})});
  ASSERT_EQ(OpenText(dir_, "zizi.csv", text, ui_), OpenResult::kLoaded);
  // ZIZI columns in the titles make ZiziApplied true.
  EXPECT_TRUE(ZiziApplied);
  EXPECT_TRUE(Controls.OriginPanel.visible);
  EXPECT_EQ(Controls.Region2Caption, "ExBrain");
  // Model 3 with ZIZI components keeps region 2, which now shows them.
  EXPECT_TRUE(Controls.Region2CheckBox.visible);
  EXPECT_TRUE(Controls.Region1CheckBox.enabled);

  // A plain wearable open afterwards must clear the flag, hide the panel and restore the caption.
  ASSERT_EQ(OpenText(dir_, "wear.csv", WearableFile(1, 100, PlainRows(3, 1)), ui_),
            OpenResult::kLoaded);
  EXPECT_FALSE(ZiziApplied);
  EXPECT_FALSE(Controls.OriginPanel.visible);
  EXPECT_EQ(Controls.Region2Caption, "Surface");
}

// One refused label layout: its conditions and device lines, its label line, and how many groups
// the titles and the row carry.
struct BadLabelCase {
  const char* name;
  std::string conditions, device, labels;
  int groups;
};

// Label lines that Save never writes are refused as bad lines, never used as indices.
TEST_F(OpenSetUpTest, ChannelLabelLinesOutsideTheEightChannelsAreFormatErrors) {
  // Nine groups exceed the eight channels. CH0 and CH9 fall outside 1 to 8. An empty label line
  // names no channel at all.
  const std::vector<BadLabelCase> cases = {
      {"nine groups", "SOURCE,w.csv,COMP,NORM,1,CH12345678", "S/N,Kq70,RATE,100",
       ",,,,,,CH1,,,,,,,,CH2,,,,,,,,CH3,,,,,,,,CH4,,,,,,,,CH5,,,,,,,,CH6,,,,,,,,CH7,,,,,,,,CH8,,,,,"
       ",,,CH1",
       9},
      {"channel digit 0", "SOURCE,w.csv,COMP,NORM,1,CH1", "S/N,Kq70,RATE,100", ",,,,,,CH0", 1},
      {"channel digit 9", "SOURCE,w.csv,COMP,NORM,1,CH1", "S/N,Kq70,RATE,100", ",,,,,,CH9", 1},
      {"digit 0 among model-1 labels", "SOURCE,m.csv,COMP,NORM,1,CH1234", "S/N,Kq701,RATE,100",
       ",,,,,,CH1,,,,,,,,CH2,,,,,,,,CH0,,,,,,,,CH4", 4},
      {"wearable comparison naming no channel", "SOURCE,w.csv,COMP,NORM,1,CH1", "S/N,Kq70,RATE,100",
       ",,,,,,", 0},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    ResetProgram();
    ui_ = ScriptedUi{};
    // Every group is a copy of kGroupA, so only the header lines make a file bad.
    std::vector<std::vector<std::string>> groups(static_cast<std::size_t>(tc.groups), kGroupA);
    const std::string text = ProcFile(tc.conditions, tc.device, tc.labels,
                                      ProcTitles(tc.groups, false, true), {ProcRow(1, groups)});
    EXPECT_EQ(OpenText(dir_, "bad.csv", text, ui_), OpenResult::kFormatError);
    EXPECT_EQ(ui_.messages, (std::vector<Message>{{"ERROR", "Data format error."}}));
    // A refusal loads nothing and leaves Save disabled.
    EXPECT_EQ(DataCount, 0);
    EXPECT_FALSE(Controls.S1.enabled);
  }
  // Eight groups, the most Save writes, load.
  ResetProgram();
  ui_ = ScriptedUi{};
  std::string labels = ",,,,,,CH1";
  // CH1, then CH2 to CH8, each eight columns further on: one label per group.
  for (int c = 2; c <= 8; ++c) labels += ",,,,,,,,CH" + std::to_string(c);
  std::vector<std::vector<std::string>> groups(8, kGroupA);
  ASSERT_EQ(OpenText(dir_, "eight.csv",
                     ProcFile("SOURCE,w.csv,COMP,NORM,1,CH12345678", "S/N,Kq70,RATE,100", labels,
                              ProcTitles(8, false, true), {ProcRow(1, groups)}),
                     ui_),
            OpenResult::kLoaded);
  EXPECT_EQ(ChCount, 8);
  // CH8's TOHb, kGroupA's 0.3, is expected in the smoothed block of channel index 7.
  EXPECT_FLOAT_EQ(DataBuf[0].block[kSmoothBlock(7)].val[2], 0.3f);
}

// --- Nothing loaded ----------------------------------------------------------------------

TEST_F(OpenSetUpTest, FormatErrorLeavesSaveDisabledAndTheLabelsHidden) {
  ZiziReady = true;
  // A thousand rows, more than the plot is wide, so the scroll bar is shown; ZiziReady makes
  // HDMSH1 enabled.
  ASSERT_EQ(OpenText(dir_, "good.csv", WearableFile(2, 100, PlainRows(1000, 1)), ui_),
            OpenResult::kLoaded);
  ASSERT_TRUE(Controls.S1.enabled && Controls.HDMSH1.enabled && ScrollState.visible);
  // A copy of every control after the good open, against which to check what the failed open may
  // not touch.
  const CONTROLS_TYPE before = Controls;
  ui_ = ScriptedUi{};
  auto rows = PlainRows(3, 1);
  std::string text = WearableFile(2, 100, rows);
  // The first data row one field short.
  const std::string first_row = WearableRow(rows[0]);
  // Cuts the first data row at its last comma, dropping its last field. find must locate the row,
  // or replace would be called with npos and throw.
  text.replace(text.find(first_row), first_row.size(), first_row.substr(0, first_row.rfind(',')));
  EXPECT_EQ(OpenText(dir_, "bad.csv", text, ui_), OpenResult::kFormatError);
  EXPECT_EQ(ui_.messages, (std::vector<Message>{{"ERROR", "Data format error."}}));
  EXPECT_EQ(DataCount, 0);
  const CONTROLS_TYPE& w = Controls;
  EXPECT_FALSE(w.S1.enabled);
  EXPECT_FALSE(w.HDMSH1.enabled);
  EXPECT_FALSE(w.OriginPanel.visible);
  EXPECT_FALSE(w.RecordingLabels.visible);
  // The status bar is cleared along with the rest of the file's description.
  EXPECT_EQ(StatusBarText, "");
  // Everything else keeps the state the earlier file left.
  EXPECT_TRUE(w.O2.visible);
  // The channel controls keep exactly the flags the earlier file left.
  for (int c = 0; c < 8; ++c) {
    EXPECT_EQ(State(w.ChCheckBoxes[c]), State(before.ChCheckBoxes[c])) << c;
    EXPECT_EQ(State(w.ChRadioButtons[c]), State(before.ChRadioButtons[c])) << c;
  }
  EXPECT_EQ(w.StartTimeLabel2, before.StartTimeLabel2);
  // The view rule runs for no records too.
  EXPECT_FALSE(ScrollState.visible);
  EXPECT_EQ(MaxSamplesPerPixel, 1);
  EXPECT_EQ(ui_.repainted, unsigned{kAllGraphs});
}

TEST_F(OpenSetUpTest, CancelledDialogKeepsTheRecording) {
  ASSERT_EQ(OpenText(dir_, "keep.csv", WearableFile(4, 100, PlainRows(5, 1)), ui_),
            OpenResult::kLoaded);
  const std::string status = StatusBarText;
  // A nullopt entry makes the scripted open dialog report a cancel.
  ui_.open_files.push_back(std::nullopt);
  O1Click(ui_);
  EXPECT_EQ(DataCount, 5);
  EXPECT_EQ(StatusBarText, status);
  EXPECT_TRUE(Controls.RecordingLabels.visible);
  EXPECT_TRUE(Controls.S1.enabled);
}

// One view case: the records loaded, the plot width, and the scroll bar state and largest samples
// per pixel that Open should set.
struct ViewCase {
  int records, disp_width;
  bool scroll_visible;
  int scroll_max, max_spp;
};

TEST_F(OpenSetUpTest, ViewRuleFitsTheRecordingToThePlotWidth) {
  // Every case fits MaxSamplesPerPixel = ceil(records / DispWidth), and, when records exceed the
  // width, a scroll max of records - DispWidth. For example, 1000 over 856 gives max 144 and 2,
  // 1713 gives 857 and 3, and 856 gives no scroll bar and 1.
  const std::vector<ViewCase> cases = {
      {1000, 856, true, 144, 2}, {856, 856, false, 0, 1}, {857, 856, true, 1, 2},
      {1713, 856, true, 857, 3}, {10, 856, false, 0, 1},  {300, 100, true, 200, 3},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(std::to_string(tc.records) + " records, DispWidth " +
                 std::to_string(tc.disp_width));
    ResetProgram();
    DispWidth = tc.disp_width;
    // Values unlike any the rule produces, and a scroll bar of the opposite visibility, so Open
    // must set each of them itself.
    SamplesPerPixel = 3;
    MaxSamplesPerPixel = 9;
    ScrollState = {!tc.scroll_visible, 999, 77};
    ASSERT_EQ(OpenText(dir_, "v.csv", WearableFile(1, 100, PlainRows(tc.records, 1)), ui_),
              OpenResult::kLoaded);
    EXPECT_EQ(SamplesPerPixel, 1);
    EXPECT_EQ(MaxSamplesPerPixel, tc.max_spp);
    EXPECT_EQ(ScrollState.visible, tc.scroll_visible);
    if (tc.scroll_visible) {
      EXPECT_EQ(ScrollState.max, tc.scroll_max);
      EXPECT_EQ(ScrollState.position, 0);
    }
    // Every open leaves the cursor index at -1.
    EXPECT_EQ(CursorIndex, -1);
  }
}

}  // namespace
}  // namespace lumetra
