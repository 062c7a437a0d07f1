// Result files of wearable recordings with many channels open again and show exactly the
// values that were saved: their lines are longer than a device file's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "export/save.h"
#include "generate.h"
#include "ingest/open_add.h"
#include "ingest/open_command.h"
#include "processing/handlers.h"
#include "processing/signals.h"
#include "store/controls.h"
#include "store/store.h"
#include "test_util.h"

namespace lumetra {
namespace {

// What a number looks like after it went through the file: printed, then read again.
float Through(double value, int decimals) {
  char buf[64];
  // For example, Through(1.23456, 4) prints "1.2346" and reads back the float nearest to 1.2346.
  // The exact EXPECT_EQ below then holds only if the file kept four decimals.
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return std::strtof(buf, nullptr);
}

// A display mode and a data mode, with the averaging choice to save under them; each combination
// must come back as Condition after reopening.
struct Mode {
  const char* name;
  int disp_mode;  // 0 Comparison, 1 Average
  int data_mode;  // 0 Normal, 1 Differential
  // Goes through the combo box and AveComboBoxChange, as the user would set it; it comes back as
  // Condition.ave.
  int ave;
};

class ManyChannelRoundTrip : public ::testing::TestWithParam<std::tuple<int, Mode>> {
 protected:
  // Each parameter combination starts from the store and the controls as the program starts, so
  // one run's merged channels never carry over into the next.
  void SetUp() override {
    ResetStoreToProgramStart();
    Controls = CONTROLS_TYPE{};
  }
};

TEST_P(ManyChannelRoundTrip, SavedValuesReadBackExactly) {
  const auto [channels, mode] = GetParam();
  test::TempDir dir;
  test::ScriptedUi ui;
  std::vector<std::string> files;
  // Every channel's recording has 400 rows and the same seed; only the channel number differs, so
  // the rows line up when merged.
  for (int c = 1; c <= channels; ++c) {
    gen::GenOptions opt;
    opt.format = gen::Format::kWearable;
    opt.rows = 400;
    opt.channel = c;
    opt.seed = 7;
    files.push_back(dir.path() + "/ch" + std::to_string(c) + ".csv");
    ASSERT_TRUE(gen::WriteRecording(opt, files.back()));
  }
  // The first file is opened and each other file is merged into it, so the store holds `channels`
  // channels before saving.
  ASSERT_EQ(OpenCommand(files[0], ui), OpenResult::kLoaded);
  for (int c = 1; c < channels; ++c)
    ASSERT_EQ(OpenAddCommand(files[c], ui), OpenAddOutcome::kMerged);
  ASSERT_EQ(ChCount, channels);
  Controls.AveComboBox = mode.ave;
  AveComboBoxChange(ui);
  CheckDispMode(mode.disp_mode, ui);
  CheckDataMode(mode.data_mode, ui);

  // Keep what was saved before the store is overwritten.
  const int rows = DataCount;
  // A copy is needed because reopening the result file refills DataBuf and DataCount.
  std::vector<DATA_TYPE> saved(DataBuf, DataBuf + rows);
  const std::string path = dir.path() + "/result.csv";
  ASSERT_TRUE(SaveResultFile(path, ui));

  ASSERT_EQ(OpenCommand(path, ui), OpenResult::kLoaded)
      << (ui.messages.empty() ? "" : ui.Shown()[0]);
  EXPECT_TRUE(ui.messages.empty()) << ui.Shown()[0];
  ASSERT_TRUE(IsProcFile);
  ASSERT_EQ(DataCount, rows);
  EXPECT_EQ(Condition.dispmode, mode.disp_mode);
  EXPECT_EQ(Condition.mode, mode.data_mode);
  EXPECT_EQ(Condition.ave, mode.ave);
  EXPECT_EQ(ChCount, channels);

  // In average mode the result holds one group, taken from the saved kAddBlock. Otherwise it holds
  // one group per channel. The data mode picks the differential or the smoothed block to compare
  // with.
  const bool average = mode.disp_mode == 1;
  for (int r = 0; r < rows; ++r) {
    const DATA_TYPE& was = saved[r];
    const DATA_TYPE& now = DataBuf[r];
    ASSERT_EQ(now.seq, was.seq);
    ASSERT_EQ(now.gx, Through(was.gx, 2));
    const int groups = average ? 1 : channels;
    for (int g = 0; g < groups; ++g) {
      const int source = average ? kAddBlock : g;
      const CH_DATA_TYPE& from =
          was.block[mode.data_mode ? kDiffBlock(source) : kSmoothBlock(source)];
      // After reopening, both the smoothed and the differential block of a group hold the same
      // saved values.
      for (const CH_DATA_TYPE* to : {&now.block[kSmoothBlock(g)], &now.block[kDiffBlock(g)]}) {
        for (int v : {kOxHb35, kDxHb35, kToHb35, kOxHb4, kDxHb4})
          ASSERT_EQ(to->val[v], Through(from.val[v], 4))
              << "row " << r << " group " << g << " series " << v;
        // StO2 is stored as a fraction but written as a percent with two decimals: 0.60537 becomes
        // 60.537, is printed as "60.54", and is expected back as 0.6054f.
        ASSERT_EQ(to->val[kStO235],
                  Through(static_cast<double>(from.val[kStO235]) * 100, 2) / 100.0f)
            << "row " << r << " group " << g;
      }
    }
  }
}

// Each mode uses a different averaging choice, so a saved value that was not read back would show.
constexpr Mode kModes[] = {
    {"ComparisonNormal", 0, 0, 0},
    {"ComparisonDifferential", 0, 1, 2},
    {"AverageNormal", 1, 0, 1},
    {"AverageDifferential", 1, 1, 5},
};

// Two channel counts times four modes give eight cases, named for example "6chComparisonNormal".
INSTANTIATE_TEST_SUITE_P(Channels, ManyChannelRoundTrip,
                         ::testing::Combine(::testing::Values(6, 8), ::testing::ValuesIn(kModes)),
                         [](const auto& info) {
                           return std::to_string(std::get<0>(info.param)) + "ch" +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace lumetra
