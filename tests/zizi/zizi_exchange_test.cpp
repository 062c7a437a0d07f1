// Processing > ZIZI against stand-in tools: what the program sends, what it takes back from
// complete, short, malformed and missing results, and every way the run can fail.
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>

#include "ingest/open_add.h"
#include "permissions.h"
#include "zizi/exchange.h"
#include "zizi/run_exe_file.h"
#include "zizi/run_folder.h"
#include "zizi/zizi_command.h"
#include "zizi_fixtures.h"

namespace lumetra {
namespace {

using namespace zizitest;

// Drives the Processing > ZIZI action, HDMSH1Click, inside the test process against shell scripts
// placed in dir_ by StandInTool, whose result files are set up with Prepare, and checks the global
// store (DataBuf, DataCount, ZiziKs), Controls and what ZiziUi recorded. Load opens a recording
// and clears the UI record, so each test sees only its click's effects; StoreBytes snapshots the
// records before a click, and ExpectFailedRunTookNothing compares against it after a failed run.
// The later tests take the pieces alone: ZiziRunFolder, SplitAtSpaces, DetectZiziReady and
// RunExeFile, whose parameters, working folder, exit codes, stop polling and signal handling are
// each checked.
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

class ZiziExchangeTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    // With the tool marked ready, loading a recording enables the HDMSH1 menu item, which Load
    // asserts.
    ZiziReady = true;
  }
  void Load(const std::string& content) {
    ASSERT_EQ(OpenText(recordings_, "rec.csv", content, ui_), OpenResult::kLoaded);
    ASSERT_TRUE(Controls.HDMSH1.enabled);
    // Loading itself posts messages, repaints and busy calls; clearing them leaves only the
    // click's.
    ui_.messages.clear();
    ui_.repaints = 0;
    ui_.repainted = 0;
    ui_.busy_calls.clear();
  }
  // dir_ serves both as the program's folder, where the tool is looked for, and as the place where
  // run folders are made.
  ZiziOutcome Click() { return HDMSH1Click(dir_.path(), dir_.path(), ui_); }
  // Click with every file write beyond 4096 bytes failing (instead of raising SIGXFSZ).
  ZiziOutcome ClickWithSmallFileSizeLimit() {
    rlimit saved{};
    EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the test
    // process; the limit and the old handler are restored after the click.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // 4096 bytes: small enough that the odc.txt of a 2000-row, two-channel recording cannot be
    // written whole.
    small.rlim_cur = 4096;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const ZiziOutcome outcome = Click();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    return outcome;
  }
  std::string Seen(const char* name) { return ReadFileBytes(dir_.File(name)); }
  // A file in the folder of the one run made under dir_; "" when there is not exactly one.
  std::string InRun(const char* name) {
    const auto runs = RunFolders(dir_.path());
    return runs.size() == 1 ? runs[0] + "/" + name : std::string();
  }

  TempDir dir_;         // the program's folder: the tool, and the runs' exchange folders
  TempDir recordings_;  // elsewhere, as a user's recordings are
  ZiziUi ui_;
};

// The records of the store as bytes, to show that a failed run changed none of them.
std::string StoreBytes() {
  // Only the first DataCount records are copied; comparing their raw bytes catches a change in any
  // field, not only the ones the tests name.
  const std::vector<DATA_TYPE> records(DataBuf, DataBuf + DataCount);
  return std::string(reinterpret_cast<const char*>(records.data()),
                     sizeof(DATA_TYPE) * records.size());
}

// After a failed run on the four-record wearable recording: one message, the store byte for
// byte as `before`, ZIZI neither applied nor enabled, Open Add hidden, nothing repainted.
void ExpectFailedRunTookNothing(const ZiziUi& ui, const std::string& before) {
  EXPECT_EQ(ui.messages, (std::vector<Message>{{"ERROR", "Failed to ZIZI processing."}}));
  EXPECT_EQ(DataCount, 4);
  EXPECT_TRUE(StoreBytes() == before);
  EXPECT_FALSE(ZiziApplied);
  EXPECT_FALSE(Controls.HDMSH1.enabled);
  EXPECT_FALSE(Controls.O2.visible);
  // Busy is set once before the run and cleared once after it, even when the run fails.
  EXPECT_EQ(ui.busy_calls, (std::vector<bool>{true, false}));
  EXPECT_EQ(ui.repaints, 0);
}

// --- What the program sends, and a complete answer ---------------------------------------

// Channels 2 and 5 of the wearable device: the list skips the channels never loaded.
TEST_F(ZiziExchangeTest, SendsTheLoadedChannelsAndTakesTheirComponents) {
  // Channel 2 of the wearable device, three rows: oxy 1.25, 2.5, 3.75 and deoxy -0.5.
  Load(WearableFile(2, 100, Rows(3, 1, [](int i, int) {
                      return Ch{1.25f * static_cast<float>(i + 1), -0.5f, 0, 50};
                    })));
  // Merging channel 5 from a second file adds its oxy 10, 11, 12 and deoxy 0, 0.125, 0.25.
  ASSERT_EQ(OpenAddCommand(recordings_.Write(
                               "five.csv",
                               WearableFile(5, 100,
                                            Rows(3, 1,
                                                 [](int i, int) {
                                                   return Ch{10.0f + static_cast<float>(i),
                                                             0.125f * static_cast<float>(i), 0, 50};
                                                 }))),
                           ui_),
            OpenAddOutcome::kMerged);
  ASSERT_TRUE(Controls.O2.visible);
  ui_.busy_calls.clear();
  // A value in a channel that is never sent, to show that Ks is written only for the channels
  // sent.
  ZiziKs[0] = 7;
  // An earlier run's folder, which no run holds any more, is cleared away; files beside the
  // program are none of the run's.
  std::filesystem::create_directory(dir_.File("zizi-earlier"));
  // Old result files in both a leftover run folder and beside the program; the run must neither
  // read them nor, beside the program, remove them.
  for (const char* stale : {"odc.txt", "odcf.txt", "odcs.txt", "ks.txt"}) {
    dir_.Write(std::string("zizi-earlier/") + stale, "9 9 9 9\r\n");
    dir_.Write(stale, "9 9 9 9\r\n");
  }
  StandInTool(dir_, 0);
  // Each odcf line has four numbers for the two sent channels in order: channel 2's two CF values,
  // then channel 5's.
  Prepare(dir_, "odcf.txt", Lines({"0.1 0.2 0.3 0.4", "1.1 1.2 1.3 1.4", "2.1 2.2 2.3 2.4"}));
  Prepare(dir_, "odcs.txt",
          Lines({"-0.1 -0.2 -0.3 -0.4", "-1.1 -1.2 -1.3 -1.4", "-2.1 -2.2 -2.3 -2.4"}));
  Prepare(dir_, "ks.txt", "1.5 2.5\r\n");

  EXPECT_EQ(Click(), ZiziOutcome::kApplied);

  // The tool receives the input file, the channel count 2, then the names of odcs, odcf and ks, in
  // that order.
  EXPECT_EQ(Seen("seen-args.txt"), "odc.txt 2 odcs.txt odcf.txt ks.txt\n");
  ASSERT_EQ(RunFolders(dir_.path()).size(), 1u);
  const std::string run = RunFolders(dir_.path())[0];
  EXPECT_EQ(Seen("seen-cwd.txt"), run + "\n");  // the tool works in the run's folder
  // Only odc.txt was in the run folder when the tool started: the stale results beside the program
  // were not copied in.
  EXPECT_EQ(Seen("seen-files.txt"), "odc.txt\n");
  EXPECT_EQ(::access(run.c_str(), R_OK | W_OK | X_OK), 0);
  struct stat st {};
  ASSERT_EQ(::stat(run.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);  // the user's own
  // One line per record, each loaded channel's oxy and deoxy with four decimals, lines ending in
  // CR LF.
  EXPECT_EQ(Seen("seen-odc.txt"),
            "1.2500 -0.5000 10.0000 0.0000\r\n"
            "2.5000 -0.5000 11.0000 0.1250\r\n"
            "3.7500 -0.5000 12.0000 0.2500\r\n");

  ASSERT_EQ(DataCount, 3);
  for (int r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    // Blocks are counted from 0, so block 1 is channel 2 and block 4 is channel 5.
    const CH_DATA_TYPE& ch2 = DataBuf[r].block[1];
    const CH_DATA_TYPE& ch5 = DataBuf[r].block[4];
    // Record r takes odcf line r: for r 1, 1.1 and 1.2 go to channel 2 and 1.3 and 1.4 to channel
    // 5.
    EXPECT_FLOAT_EQ(ch2.val[kOxHbCF], r + 0.1f);
    EXPECT_FLOAT_EQ(ch2.val[kDxHbCF], r + 0.2f);
    EXPECT_FLOAT_EQ(ch5.val[kOxHbCF], r + 0.3f);
    EXPECT_FLOAT_EQ(ch5.val[kDxHbCF], r + 0.4f);
    EXPECT_FLOAT_EQ(ch2.val[kOxHbCS], -(r + 0.1f));
    EXPECT_FLOAT_EQ(ch5.val[kDxHbCS], -(r + 0.4f));
    for (int c : {0, 2, 3})
      for (int v = kOxHbCF; v <= kDxHbCS; ++v) EXPECT_EQ(DataBuf[r].block[c].val[v], 0.0f) << c;
  }
  // ks.txt's values go to the sent channels in order: 1.5 to channel 2, 2.5 to channel 5.
  EXPECT_FLOAT_EQ(ZiziKs[1], 1.5f);
  EXPECT_FLOAT_EQ(ZiziKs[4], 2.5f);
  EXPECT_EQ(ZiziKs[0], 7.0f);  // not sent, not touched

  // The derived blocks carry the components (no smoothing: copies, and their differences).
  EXPECT_EQ(DataBuf[1].block[kSmoothBlock(4)].val[kOxHbCF], DataBuf[1].block[4].val[kOxHbCF]);
  // Row 0 of channel 2's difference block holds odcs row 1's -1.2 minus row 0's -0.2, which is
  // -1.0.
  EXPECT_FLOAT_EQ(DataBuf[0].block[kDiffBlock(1)].val[kDxHbCS], -1.0f);

  EXPECT_TRUE(ZiziApplied);
  EXPECT_EQ(Controls.Region2Caption, "ExBrain");
  EXPECT_TRUE(Controls.OriginPanel.visible);
  EXPECT_FALSE(Controls.HDMSH1.enabled);
  EXPECT_FALSE(Controls.O2.visible);
  EXPECT_EQ(ui_.busy_calls, (std::vector<bool>{true, false}));
  // Every graph is marked for repainting after a run that applied.
  EXPECT_EQ(ui_.repainted, static_cast<unsigned>(kAllGraphs));
  EXPECT_TRUE(ui_.messages.empty());
  // The exchange files stay for whoever wants to look at them.
  for (const char* name : {"odc.txt", "odcf.txt", "odcs.txt", "ks.txt"})
    EXPECT_TRUE(Exists(InRun(name)));
  // The file beside the program still holds what the test wrote there.
  EXPECT_EQ(ReadFileBytes(dir_.File("odcf.txt")), "9 9 9 9\r\n");
}

TEST_F(ZiziExchangeTest, ModelsThreeAndFourShowTheSecondRegionAsExBrain) {
  for (const char* id : {"Kq703", "Kq704"}) {
    SCOPED_TRACE(id);
    ResetProgram();
    ZiziReady = true;
    // Both model IDs load with the second region's checkbox hidden and the first region's
    // disabled, which the assertions confirm before the click.
    Load(Model3File(PlainRows(2, 2), id));
    ASSERT_FALSE(Controls.Region2CheckBox.visible);
    ASSERT_FALSE(Controls.Region1CheckBox.enabled);
    StandInTool(dir_, 0);
    Prepare(dir_, "odcf.txt", Lines({"1 2 3 4", "1 2 3 4"}));
    Prepare(dir_, "odcs.txt", Lines({"1 2 3 4", "1 2 3 4"}));
    Prepare(dir_, "ks.txt", "1 1\r\n");
    EXPECT_EQ(Click(), ZiziOutcome::kApplied);
    const CONTROLS_TYPE& w = Controls;
    for (const CONTROL_STATE* c :
         {&w.Region2CheckBox, &w.Region2Data1CheckBox, &w.Region2Data2CheckBox,
          &w.Region2Data1Label, &w.Region2Data2Label})
      EXPECT_TRUE(c->visible);
    EXPECT_TRUE(w.Region1CheckBox.enabled);
    EXPECT_EQ(w.Region2Caption, "ExBrain");
  }
}

// A channel's error flag becomes 3 (both groups) or 0; the reset mark of the row stays.
TEST_F(ZiziExchangeTest, FlagWordsFollowTheFirstGroupAndKeepResetMarks) {
  auto rows = PlainRows(3, 4);
  rows[0].ch[0].err2 = true;
  rows[0].ch[1].err1 = true;
  rows[0].ch[2].err1 = rows[0].ch[2].err2 = true;
  rows[1].event = "R";
  rows[1].ch[0].err1 = true;
  rows[2].event = "R";
  Load(Model1File(rows));
  ASSERT_EQ(DataBuf[1].block[0].flag, kFlagReset | kFlagError1);
  StandInTool(dir_, 0);
  // Eight numbers per line, two for each of the four channels; no odcs.txt or ks.txt is written.
  Prepare(dir_, "odcf.txt", Lines({"1 2 3 4 5 6 7 8", "1 2 3 4 5 6 7 8", "1 2 3 4 5 6 7 8"}));

  EXPECT_EQ(Click(), ZiziOutcome::kApplied);
  // Row 0: channel 1 has only the second error group and gets 0, channels 2 and 3 have the first
  // and get 3. Row 1: the reset mark 0x8000 on channel 1 plus 3 for its first-group error. Row 2:
  // the reset mark alone.
  const std::uint16_t expected[3][4] = {{0, 3, 3, 0}, {0x8003, 0, 0, 0}, {0x8000, 0, 0, 0}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(DataBuf[r].block[c].flag, expected[r][c]) << r << "," << c;
}

// --- Short, wrong and missing results ----------------------------------------------------

// Rows of "odcf.txt" (and, negated, "odcs.txt") for two channels, r = from .. to-1.
std::string CfLines(int from, int to) {
  // Record r gives "r.5 -r.5 r.25 -r.25", e.g. for r 2 "2.5 -2.5 2.25 -2.25"; an empty range gives
  // an empty file.
  std::vector<std::string> out;
  for (int r = from; r < to; ++r) {
    const std::string v = std::to_string(r);
    out.push_back(v + ".5 -" + v + ".5 " + v + ".25 -" + v + ".25");
  }
  return out.empty() ? std::string() : Lines(out);
}
std::string CsLines(int from, int to) {
  std::vector<std::string> out;
  // Record r gives "10+r 1 2 3", e.g. "13 1 2 3" for r 3, so channel 2's CS deoxy is always 3.
  for (int r = from; r < to; ++r) out.push_back(std::to_string(10 + r) + " 1 2 3");
  return out.empty() ? std::string() : Lines(out);
}

// A value no result in these tests contains, so any untouched CS value or Ks shows as -99.
constexpr float kOld = -99.0f;  // CS values and Ks before the run

struct ResultCase {
  const char* name;
  std::optional<std::string> odcf, odcs, ks;  // nothing: the tool leaves the file out
  int count;                                  // DataCount afterwards
  int cs_rows;                                // rows whose CS components are new
  float ks0, ks1;                             // Ks of channels 1 and 2 afterwards
};

TEST_F(ZiziExchangeTest, ResultsAreReadUpToTheFirstMissingOrWrongLine) {
  const std::string full_cf = CfLines(0, 5), full_cs = CsLines(0, 5);
  // The store keeps as many records as odcf has good lines up to its length; odcs's good lines set
  // how many records get new CS values; ks with the wrong count of numbers sets both Ks to 0, and
  // a missing ks or an empty first line keeps the old ones.
  const std::vector<ResultCase> cases = {
      {"complete", full_cf, full_cs, "1.5 2.5\r\n", 5, 5, 1.5f, 2.5f},
      {"odcf shorter than the store", CfLines(0, 3), full_cs, "1.5 2.5", 3, 3, 1.5f, 2.5f},
      {"odcf longer than the store", CfLines(0, 8), CsLines(0, 8), "1.5 2.5", 5, 5, 1.5f, 2.5f},
      {"odcf line 3 with three numbers", CfLines(0, 2) + "2.5 -2.5 2.25\r\n" + CfLines(3, 5),
       full_cs, "1.5 2.5", 2, 2, 1.5f, 2.5f},
      {"odcf line 4 empty", CfLines(0, 3) + "\r\n" + CfLines(4, 5), full_cs, "1.5 2.5", 3, 3, 1.5f,
       2.5f},
      {"odcf spaced out, LF line ends",
       std::string("  0.5   -0.5 0.25  -0.25  \n") + "1.5 -1.5 1.25 -1.25\n" +
           "2.5 -2.5 2.25 -2.25\n3.5 -3.5 3.25 -3.25\n4.5 -4.5 4.25 -4.25",
       full_cs, "1.5 2.5", 5, 5, 1.5f, 2.5f},
      {"odcs line 2 with three numbers", full_cf, CsLines(0, 1) + "11 1 2\r\n" + CsLines(2, 5),
       "1.5 2.5", 5, 1, 1.5f, 2.5f},
      {"odcs missing", full_cf, std::nullopt, "1.5 2.5", 5, 0, 1.5f, 2.5f},
      {"ks with three numbers", full_cf, full_cs, "1.5 2.5 3.5", 5, 5, 0.0f, 0.0f},
      {"ks with one number", full_cf, full_cs, "1.5", 5, 5, 0.0f, 0.0f},
      {"ks missing", full_cf, full_cs, std::nullopt, 5, 5, kOld, kOld},
      {"ks first line empty", full_cf, full_cs, "\r\n1.5 2.5\r\n", 5, 5, kOld, kOld},
  };
  for (const ResultCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    ResetProgram();
    ZiziReady = true;
    Load(Model3File(PlainRows(5, 2)));
    // Seeding CS values with kOld makes the rows that odcs did not reach visible below.
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 2; ++c)
        DataBuf[r].block[c].val[kOxHbCS] = DataBuf[r].block[c].val[kDxHbCS] = kOld;
    std::fill_n(ZiziKs, kChannels, kOld);
    // Prepared results from the previous case are removed, so a case that leaves a file out really
    // has none.
    std::filesystem::remove_all(dir_.File("prepared"));
    StandInTool(dir_, 0);
    if (tc.odcf) Prepare(dir_, "odcf.txt", *tc.odcf);
    if (tc.odcs) Prepare(dir_, "odcs.txt", *tc.odcs);
    if (tc.ks) Prepare(dir_, "ks.txt", *tc.ks);

    ASSERT_EQ(Click(), ZiziOutcome::kApplied);
    EXPECT_TRUE(ui_.messages.empty()) << ui_.messages.front();
    EXPECT_TRUE(ZiziApplied);
    EXPECT_FALSE(Controls.HDMSH1.enabled);
    ASSERT_EQ(DataCount, tc.count);
    for (int r = 0; r < tc.count; ++r) {
      EXPECT_FLOAT_EQ(DataBuf[r].block[0].val[kOxHbCF], r + 0.5f) << r;
      EXPECT_FLOAT_EQ(DataBuf[r].block[1].val[kDxHbCF], -(r + 0.25f)) << r;
      const bool new_cs = r < tc.cs_rows;
      EXPECT_FLOAT_EQ(DataBuf[r].block[0].val[kOxHbCS], new_cs ? 10.0f + r : kOld) << r;
      EXPECT_FLOAT_EQ(DataBuf[r].block[1].val[kDxHbCS], new_cs ? 3.0f : kOld) << r;
    }
    EXPECT_EQ(ZiziKs[0], tc.ks0);
    EXPECT_EQ(ZiziKs[1], tc.ks1);
    // Only the two channels of this recording receive Ks; every later entry keeps kOld.
    for (int c = 2; c < kChannels; ++c) EXPECT_EQ(ZiziKs[c], kOld) << "beyond ChCount";
  }
}

TEST_F(ZiziExchangeTest, OneChannelTakesOneKs) {
  Load(WearableFile(3, 100, PlainRows(2, 1)));
  StandInTool(dir_, 0);
  Prepare(dir_, "odcf.txt", Lines({"1 2", "3 4"}));
  Prepare(dir_, "odcs.txt", Lines({"5 6", "7 8"}));
  Prepare(dir_, "ks.txt", "0.75\r\n");
  EXPECT_EQ(Click(), ZiziOutcome::kApplied);
  // One channel sends a count of 1, and ks.txt's single value goes to that channel, channel 3.
  EXPECT_EQ(Seen("seen-args.txt"), "odc.txt 1 odcs.txt odcf.txt ks.txt\n");
  EXPECT_EQ(ZiziKs[2], 0.75f);
  EXPECT_EQ(DataBuf[1].block[2].val[kDxHbCS], 8.0f);
}

// The tool writes its Ks only after a while: the program must have waited for it.
TEST_F(ZiziExchangeTest, WaitsForTheToolToEnd) {
  Load(Model3File(PlainRows(1, 2)));
  // ks.txt appears only after 0.3 seconds, so reading the results before the tool ends would miss
  // 2.5.
  StandInTool(dir_, 0, "sleep 0.3; printf '1.5 2.5\\r\\n' > ks.txt");
  Prepare(dir_, "odcf.txt", "1 2 3 4\r\n");
  EXPECT_EQ(Click(), ZiziOutcome::kApplied);
  EXPECT_EQ(ZiziKs[1], 2.5f);
}

// --- A field that is not a number, and results that are none --------------------------------

struct FailedRunCase {
  const char* name;
  std::optional<std::string> odcf, odcs, ks;  // missing: the tool left no such file
  ZiziOutcome outcome;
  // A conversion error's message names the file and line, then the text; results that are
  // unusable as a whole fail the run with the tool's message.
  std::string message_start, text;
};

// Every result is read before any is taken: a field that is not a number, or results that are
// none, end the run with the store as it was.
TEST_F(ZiziExchangeTest, AFailedReadOfTheResultsLeavesTheStoreAsItWas) {
  const std::string cf = CfLines(0, 5), cs = CsLines(0, 5);
  // A line of kCapacity spaces followed by data is longer than the line buffer holds.
  const std::string wide = std::string(LINE_BUFF_TYPE::kCapacity, ' ') + "0.5 -0.5 0.25 -0.25\r\n";
  // A little-endian byte order mark, then each byte of cf followed by a zero byte.
  std::string utf16 = "\xFF\xFE";
  for (char c : cf) utf16 += std::string{c, '\0'};
  constexpr ZiziOutcome kNotANumber = ZiziOutcome::kConversionError;
  constexpr ZiziOutcome kUnusable = ZiziOutcome::kToolFailed;
  // A field that fails to convert ends the run with a message naming file and line; results that
  // cannot be used as a whole end it as a failed tool run. The short odcf before a bad odcs line
  // shows that odcs is still read in full before anything is taken.
  const std::vector<FailedRunCase> cases = {
      {"odcf line 3", CfLines(0, 2) + "2.5 -2.5 x -2.25\r\n" + CfLines(3, 5), cs, "1 1",
       kNotANumber, "odcf.txt line 3: ", "\"x\""},
      {"odcf beyond the float range", "1e39 0 0 0\r\n", cs, "1 1", kNotANumber,
       "odcf.txt line 1: ", "\"1e39\""},
      {"odcs line 2 after a short odcf", CfLines(0, 4), CsLines(0, 1) + "11 1 2 3,5\r\n", "1 1",
       kNotANumber, "odcs.txt line 2: ", "\"3,5\""},
      {"ks", cf, cs, "1.5 abc", kNotANumber, "ks.txt line 1: ", "\"abc\""},
      {"odcf missing", std::nullopt, cs, "1 1", kUnusable, "", ""},
      {"odcf empty", "", cs, "1 1", kUnusable, "", ""},
      {"odcf beginning with an empty line", "\r\n" + cf, cs, "1 1", kUnusable, "", ""},
      {"odcf with three numbers a line", Lines({"1 2 3", "1 2 3"}), cs, "1 1", kUnusable, "", ""},
      {"odcf tab-separated", Lines({"0.5\t-0.5\t0.25\t-0.25", "1.5\t-1.5\t1.25\t-1.25"}), cs, "1 1",
       kUnusable, "", ""},
      {"odcf with a tab on line 2", CfLines(0, 1) + "1.5\t-1.5 1.25 -1.25\r\n" + CfLines(2, 5), cs,
       "1 1", kUnusable, "", ""},
      {"odcf binary", std::string("0.5 -0.5 0.25 -0.25\0\x01\x02\r\n", 24) + cf, cs, "1 1",
       kUnusable, "", ""},
      {"odcf with bytes above 0x7F",
       CfLines(0, 2) + "2.5 -2.5 2.25 \x96"
                       "2.25\r\n",
       cs, "1 1", kUnusable, "", ""},
      {"odcf UTF-16", utf16, cs, "1 1", kUnusable, "", ""},
      {"odcf with a line over the limit", CfLines(0, 1) + wide + CfLines(2, 5), cs, "1 1",
       kUnusable, "", ""},
      {"odcs tab-separated", cf, Lines({"10\t1\t2\t3"}), "1 1", kUnusable, "", ""},
      {"odcs with a line over the limit", cf, wide, "1 1", kUnusable, "", ""},
      {"ks binary", cf, cs, std::string("1 \x7f", 3), kUnusable, "", ""},
  };
  for (const FailedRunCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    ResetProgram();
    ZiziReady = true;
    Load(Model3File(PlainRows(5, 2)));
    std::fill_n(ZiziKs, kChannels, kOld);
    const std::string before = StoreBytes();
    std::filesystem::remove_all(dir_.File("prepared"));
    StandInTool(dir_, 0);
    if (tc.odcf) Prepare(dir_, "odcf.txt", *tc.odcf);
    if (tc.odcs) Prepare(dir_, "odcs.txt", *tc.odcs);
    if (tc.ks) Prepare(dir_, "ks.txt", *tc.ks);

    EXPECT_EQ(Click(), tc.outcome);
    if (tc.outcome == kUnusable) {
      EXPECT_EQ(ui_.messages, (std::vector<Message>{{"ERROR", "Failed to ZIZI processing."}}));
    } else {
      ASSERT_EQ(ui_.messages.size(), 1u);
      EXPECT_EQ(ui_.messages[0].title, "ERROR");
      // rfind with position 0 tests that the message starts with the file and line prefix.
      EXPECT_EQ(ui_.messages[0].text.rfind(tc.message_start, 0), 0u) << ui_.messages[0].text;
      EXPECT_NE(ui_.messages[0].text.find(tc.text), std::string::npos) << ui_.messages[0].text;
    }
    EXPECT_EQ(DataCount, 5);
    EXPECT_TRUE(StoreBytes() == before);
    EXPECT_EQ(ZiziKs[0], kOld);
    EXPECT_FALSE(ZiziApplied);
    // The second region keeps its caption "Surface" when nothing was applied.
    EXPECT_EQ(Controls.Region2Caption, "Surface");
    EXPECT_FALSE(Controls.HDMSH1.enabled);
    EXPECT_EQ(ui_.busy_calls, (std::vector<bool>{true, false}));
    EXPECT_EQ(ui_.repaints, 0);
  }
}

// --- The run fails ---------------------------------------------------------------------------

// A process that is gone, or a zombie no one has reaped yet.
bool Gone(pid_t pid) {
  // A failed kill with ESRCH means no such process; any other failure counts as not gone.
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  const std::string stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
  // The state letter follows the ") " that closes the command name; the last ')' is searched
  // because the name itself may contain one.
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// The user stops a tool that would run for long: a failed run, and the tool and what it
// started are ended.
TEST_F(ZiziExchangeTest, StoppingTheToolIsAFailedRun) {
  Load(WearableFile(1, 100, PlainRows(4, 1)));
  const std::string before = StoreBytes();
  Prepare(dir_, "odcf.txt", Lines({"1 2", "1 2", "1 2", "1 2"}));
  // The script records its own PID, starts a background sleep, records that child's PID and waits,
  // so stopping must end both.
  StandInTool(dir_, 0,
              "echo $$ > \"$d/tool.pid\"\n"
              "sleep 20 &\n"
              "echo $! > \"$d/child.pid\"\n"
              "wait");
  // ZiziUi is told to report a stop on its tenth poll.
  ui_.stop_after = 10;

  EXPECT_EQ(Click(), ZiziOutcome::kToolFailed);
  EXPECT_EQ(ui_.polls, 10);
  EXPECT_EQ(ui_.tool_running_calls, (std::vector<bool>{true, false}));
  ExpectFailedRunTookNothing(ui_, before);
  for (const char* name : {"tool.pid", "child.pid"}) {
    const pid_t pid = static_cast<pid_t>(std::stol(ReadFileBytes(dir_.File(name))));
    // Up to 5 seconds per process; a zombie counts as gone because only its reaping is
    // outstanding.
    for (int i = 0; i < 500 && !Gone(pid); ++i) usleep(10000);
    EXPECT_TRUE(Gone(pid)) << name;
  }
}

// A tool that ignores the request to end is killed.
TEST(RunExeFileTest, AProgramThatIgnoresTheStopIsKilled) {
  TempDir dir;
  // trap '' TERM makes the shell ignore SIGTERM, so only a signal it cannot ignore ends it.
  const std::string tool =
      dir.Write("tool", "#!/bin/sh\ntrap '' TERM\nwhile :; do sleep 1; done\n");
  MakeExecutable(tool);
  int polls = 0;
  // The poll returns true while the count is below 3 and false on the third call, which asks for
  // the stop.
  EXPECT_EQ(RunExeFile(tool, "", {}, [&polls] { return ++polls < 3; }), kRunStopped);
  EXPECT_EQ(polls, 3);
}

struct ToolCase {
  const char* name;
  std::string script;  // empty: no tool at all
  mode_t mode;
};

TEST_F(ZiziExchangeTest, AToolThatFailsLeavesTheStoreAsItWas) {
  const std::vector<ToolCase> cases = {
      {"exit code 2", "#!/bin/sh\ncp \"$(dirname \"$0\")\"/prepared/* ./\nexit 2\n", 0755},
      {"not executable", "#!/bin/sh\nexit 0\n", 0644},
      {"not a program",
       std::string("\x7f"
                   "ELF garbage",
                   12),
       0755},
      {"killed", "#!/bin/sh\nkill -9 $$\n", 0755},
  };
  for (const ToolCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    ResetProgram();
    ZiziReady = true;
    Load(WearableFile(1, 100, PlainRows(4, 1)));
    ASSERT_TRUE(Controls.O2.visible);
    const std::string before = StoreBytes();
    // Results that would be taken, were the exit code not looked at.
    Prepare(dir_, "odcf.txt", Lines({"1 2", "1 2", "1 2", "1 2"}));
    // Each case overwrites the tool and then sets the mode, so the previous case's mode does not
    // remain.
    const std::string tool = dir_.Write(kZiziToolFile, tc.script);
    ::chmod(tool.c_str(), tc.mode);

    EXPECT_EQ(Click(), ZiziOutcome::kToolFailed);
    ExpectFailedRunTookNothing(ui_, before);
    // OriginPanel, which a run that applied shows, stays hidden.
    EXPECT_FALSE(Controls.OriginPanel.visible);
  }
}

TEST_F(ZiziExchangeTest, AToolThatHasGoneOnlyDisablesTheMenuItem) {
  for (bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "a folder named like the tool" : "no tool");
    ResetProgram();
    ZiziReady = true;
    Load(WearableFile(1, 100, PlainRows(4, 1)));
    const std::string before = StoreBytes();
    std::filesystem::remove_all(dir_.File(kZiziToolFile));
    // A folder under the tool's name counts as no tool.
    if (folder) std::filesystem::create_directory(dir_.File(kZiziToolFile));
    dir_.Write("odcf.txt", "earlier\r\n");

    // A missing tool only disables the menu item: no message, no busy calls, no run folder, and
    // the stale file beside the program stays as it was.
    EXPECT_EQ(Click(), ZiziOutcome::kToolMissing);
    EXPECT_FALSE(Controls.HDMSH1.enabled);
    EXPECT_TRUE(Controls.O2.visible);
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_TRUE(ui_.busy_calls.empty());
    EXPECT_TRUE(StoreBytes() == before);
    EXPECT_EQ(ReadFileBytes(dir_.File("odcf.txt")), "earlier\r\n");
    EXPECT_TRUE(RunFolders(dir_.path()).empty());
  }
}

TEST_F(ZiziExchangeTest, AnInputFileThatCannotBeCreatedChangesNothing) {
  Load(WearableFile(1, 100, PlainRows(4, 1)));
  const std::string before = StoreBytes();
  StandInTool(dir_, 0);
  // A file where the runs' folder should be: even the super-user cannot make a folder in it.
  const std::string in_the_way = dir_.Write("in-the-way", "");

  EXPECT_EQ(HDMSH1Click(dir_.path(), in_the_way + "/runs", ui_), ZiziOutcome::kNotCreated);
  EXPECT_EQ(ui_.messages, (std::vector<Message>{{"ERROR", "Unable to create file."}}));
  // Unlike a failed run, a folder that cannot be created leaves the menu item enabled and never
  // sets busy.
  EXPECT_TRUE(Controls.HDMSH1.enabled);
  EXPECT_TRUE(Controls.O2.visible);
  EXPECT_TRUE(ui_.busy_calls.empty());
  EXPECT_TRUE(StoreBytes() == before);
  EXPECT_FALSE(Exists(dir_.File("seen-args.txt")));  // the tool never ran
}

TEST_F(ZiziExchangeTest, AnInputFileThatCannotBeWrittenIsRemoved) {
  Load(Model3File(PlainRows(2000, 2)));
  StandInTool(dir_, 0);
  // The file size limit makes odc.txt's write fail partway.
  EXPECT_EQ(ClickWithSmallFileSizeLimit(), ZiziOutcome::kNotWritten);
  EXPECT_EQ(ui_.messages, (std::vector<Message>{{"ERROR", "Unable to write file."}}));
  ASSERT_EQ(RunFolders(dir_.path()).size(), 1u);
  // The run folder stays, but the partly written odc.txt is removed and the tool never starts.
  EXPECT_FALSE(Exists(InRun("odc.txt")));
  EXPECT_FALSE(Exists(dir_.File("seen-args.txt")));
  EXPECT_TRUE(Controls.HDMSH1.enabled);
  EXPECT_EQ(ui_.busy_calls, (std::vector<bool>{true, false}));
  EXPECT_EQ(DataCount, 2000);
}

// A write-protected folder for the runs: no run folder, no odc.txt, the tool never started.
TEST_F(ZiziExchangeTest, AnInputFileInAWriteProtectedFolder) {
  Load(Model3File(PlainRows(2000, 2)));
  StandInTool(dir_, 0);
  // A folder without write permission, so no run folder can be made in it.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0555), 0);
  {
    test::PermissionsApply permissions;  // root too
    ASSERT_TRUE(permissions.ok());
    EXPECT_EQ(Click(), ZiziOutcome::kNotCreated);
  }
  // Write permission is given back so the folder can be removed when the test ends.
  chmod(dir_.path().c_str(), 0755);
  EXPECT_EQ(ui_.messages, (std::vector<Message>{{"ERROR", "Unable to create file."}}));
  EXPECT_TRUE(RunFolders(dir_.path()).empty());
  EXPECT_FALSE(Exists(dir_.File("seen-args.txt")));
  EXPECT_TRUE(Controls.HDMSH1.enabled);
}

// Runs of several copies of the program at once: each holds its own folder while it lasts;
// a later run clears away the folders of the runs that have ended, and only those.
TEST(ZiziRunFolderTest, RunsHoldTheirFoldersAndLaterRunsClearEndedOnes) {
  TempDir base;
  const std::string runs = base.File("cache/lumetra");  // made when missing
  auto first = std::make_unique<ZiziRunFolder>();
  // Create makes the missing base folder, cache/lumetra, along with the run's own folder.
  ASSERT_TRUE(first->Create(runs));
  const std::string first_path = first->path();
  // Writes into the first run's folder by its name under base, giving it content that must survive
  // while that run lasts.
  base.Write("cache/lumetra/" + first_path.substr(first_path.rfind('/') + 1) + "/odc.txt", "1\r\n");
  base.Write("cache/lumetra/settings-of-someone.txt", "kept");
  {
    ZiziRunFolder second;
    ASSERT_TRUE(second.Create(runs));
    EXPECT_NE(second.path(), first_path);
    EXPECT_TRUE(Exists(first_path + "/odc.txt"));  // still running
  }
  first.reset();
  ZiziRunFolder third;
  ASSERT_TRUE(third.Create(runs));
  // Once first and second are gone, creating third clears their folders and leaves only its own,
  // while the plain file in the base stays.
  EXPECT_EQ(RunFolders(runs), std::vector<std::string>{third.path()});
  EXPECT_TRUE(Exists(runs + "/settings-of-someone.txt"));
  // An empty base path makes Create fail.
  EXPECT_FALSE(ZiziRunFolder().Create(""));
}

// --- The pieces -------------------------------------------------------------------------------

TEST(ZiziSplit, RunsOfSpacesSeparateAtMostAHundredFields) {
  struct Case {
    std::string line;
    std::vector<std::string> fields;
  };
  // Only spaces separate fields: tabs and commas stay inside a field, and leading, trailing or
  // repeated spaces yield no empty fields.
  const std::vector<Case> cases = {
      {"1 2", {"1", "2"}}, {"   1    -2.5   ", {"1", "-2.5"}}, {"", {}},
      {"    ", {}},        {"a\tb c", {"a\tb", "c"}},          {"1,5 2", {"1,5", "2"}},
  };
  for (const Case& tc : cases) {
    ResultFields f;
    SplitAtSpaces(tc.line, f);
    std::vector<std::string> got(f.field, f.field + f.count);
    EXPECT_EQ(got, tc.fields) << '"' << tc.line << '"';
  }
  std::string many;
  for (int i = 0; i < 150; ++i) many += std::to_string(i) + " ";
  ResultFields f;
  SplitAtSpaces(many, f);
  // 150 numbers give kMaxFields fields, the 100th being "99"; the rest are dropped.
  EXPECT_EQ(f.count, LINE_BUFF_TYPE::kMaxFields);
  EXPECT_EQ(f.field[99], "99");
}

TEST(ZiziReadyTest, TheToolBesideTheProgramAndMatlabOnThePath) {
  struct Case {
    const char* name;
    bool tool;  // false: no tool; folder instead when `tool_is_folder`
    bool tool_is_folder;
    std::optional<std::string> path;
    bool ready;
  };
  // The PATH check accepts the runtime's name in any case, anywhere in any entry, even one with no
  // colon; an empty or undefined PATH, a missing tool or a folder under the tool's name is not
  // ready.
  const std::vector<Case> cases = {
      {"upper case", true, false, "/usr/bin:/opt/MATLAB/R2019b/runtime/glnxa64", true},
      {"lower case", true, false, "/usr/bin:/opt/matlab/bin", true},
      {"inside a longer name", true, false, "/opt/NoMatlabRuntimeHere", true},
      {"only in the first entry", true, false, "MATLAB", true},
      {"no such word", true, false, "/usr/bin:/opt/matla/b:/opt/lab", false},
      {"empty PATH", true, false, "", false},
      {"PATH undefined", true, false, std::nullopt, false},
      {"no tool", false, false, "/opt/MATLAB", false},
      {"a folder named like the tool", false, true, "/opt/MATLAB", false},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    TempDir dir;
    if (tc.tool) dir.Write(kZiziToolFile, "#!/bin/sh\n");
    if (tc.tool_is_folder) std::filesystem::create_directory(dir.File(kZiziToolFile));
    EXPECT_EQ(DetectZiziReady(dir.path(), tc.path), tc.ready);
  }
}

TEST(RunExeFileTest, ReturnsTheExitCodeAndOneWhenNothingStarts) {
  TempDir dir;
  const std::string tool =
      dir.Write("tool", "#!/bin/sh\n[ $# -eq 3 ] && [ \"$2\" = b ] || exit 9\nexit \"$3\"\n");
  MakeExecutable(tool);
  EXPECT_EQ(RunExeFile(tool, "a b 0"), 0);
  EXPECT_EQ(RunExeFile(tool, "a b 7"), 7);
  // A double space still splits into just two arguments, so the script exits with 9.
  EXPECT_EQ(RunExeFile(tool, "a  b"), 9);
  // A program that cannot be started gives 1.
  EXPECT_EQ(RunExeFile(dir.File("missing"), "a b 0"), 1);
  const std::string where = dir.Write("where", "#!/bin/sh\n[ \"$(pwd)\" = \"$1\" ] || exit 8\n");
  MakeExecutable(where);
  TempDir elsewhere;
  // The third argument is the working folder; without it the tool runs in the caller's folder and
  // the pwd test fails with 8.
  EXPECT_EQ(RunExeFile(where, elsewhere.path(), elsewhere.path()), 0);
  EXPECT_EQ(RunExeFile(where, elsewhere.path()), 8);
}

TEST(RunExeFileTest, ParametersAreSplitAtBlanksOutsideDoubleQuotes) {
  TempDir dir;
  const std::string out = dir.File("args");
  const std::string tool = dir.Write(
      "tool", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > '" + out + "'\n");
  MakeExecutable(tool);
  const struct {
    const char* parameters;
    const char* received;
  } cases[] = {
      {"a b 0", "[a][b][0]"},
      {" a \t b  ", "[a][b]"},
      {"\"a b\" c", "[a b][c]"},
      {"x\"y z\"w", "[xy zw]"},
      {"a\"\"\"b", "[a\"b]"},
      {"\"\" x", "[x]"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parameters);
    ::unlink(out.c_str());
    ASSERT_EQ(RunExeFile(tool, c.parameters), 0);
    EXPECT_EQ(ReadFileBytes(out), c.received);
  }
}

TEST(RunExeFileTest, TheToolDoesNotInheritTheSignalsThisProgramIgnores) {
  TempDir dir;
  // SIGXFSZ is signal 25: bit 24 of the mask of ignored signals.
  const std::string tool = dir.Write("tool",
                                     "#!/bin/sh\nign=$(grep SigIgn /proc/$$/status | cut -f2)\n"
                                     "[ $(( 0x$ign & 0x1000000 )) -eq 0 ] || exit 3\n");
  MakeExecutable(tool);
  // The test ignores SIGXFSZ itself, as ClickWithSmallFileSizeLimit does, and restores the old
  // handler after the run.
  const auto saved = std::signal(SIGXFSZ, SIG_IGN);
  const int code = RunExeFile(tool, "");
  std::signal(SIGXFSZ, saved);
  EXPECT_EQ(code, 0);
}

TEST(RunExeFileTest, ACrashIsAFailureAndARelativePathIsSeenFromHere) {
  TempDir dir;
  const std::string crash = dir.Write("crash", "#!/bin/sh\nkill -SEGV $$\n");
  MakeExecutable(crash);
  // A tool ended by a signal returns 255.
  EXPECT_EQ(RunExeFile(crash, ""), 255);
  const std::string tool = dir.Write("tool", "#!/bin/sh\nexit 5\n");
  MakeExecutable(tool);
  char here[4096];
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  // The caller's folder becomes dir, so "./tool" can be found only from the caller's folder, not
  // from the working folder given as elsewhere.
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  TempDir elsewhere;
  const int code = RunExeFile("./tool", "", elsewhere.path());
  ASSERT_EQ(::chdir(here), 0);
  // The folder is restored before the check, so a failing check leaves the process in its old
  // folder.
  EXPECT_EQ(code, 5);
}

}  // namespace
}  // namespace lumetra
