// Generated recordings must load in the real readers exactly as written, and look like a
// session: companion files agree, tasks raise OXHb and lower DXHb.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "calendar.h"
#include "generate.h"
#include "ingest/open.h"
#include "ingest/open_add.h"
#include "ingest/open_command.h"
#include "store/store.h"
#include "store/user_interface.h"

namespace lumetra::gen {
namespace {

namespace fs = std::filesystem;

// Collects every message a reader shows, as "title: text", so a test can require that loading
// produced none.
class RecordingUi : public UserInterface {
 public:
  void ShowMessage(std::string_view title, std::string_view text) override {
    messages.push_back(std::string(title) + ": " + std::string(text));
  }
  std::vector<std::string> messages;
};

// Makes a unique directory under /tmp for one test and removes it with its contents on
// destruction. Removal errors are ignored.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/lumetra-gen-test-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Days since 1899-12-30, as the store keeps date-times.
double DateTime(int y, int mo, int d, std::int64_t seconds) {
  return static_cast<double>(DaysFromCivil({y, mo, d}) - DaysFromCivil({1899, 12, 30})) +
         seconds / 86400.0;
}

// Reads event n's marks in slot order and stops at the first negative slot or after kMarkSlots
// entries.
std::vector<std::int32_t> Marks(const std::int32_t (&table)[kEvents][kMarkSlots], int n) {
  std::vector<std::int32_t> out;
  for (int s = 0; s < kMarkSlots && table[n][s] >= 0; ++s) out.push_back(table[n][s]);
  return out;
}

// Joins the marks of all events in event order, so the marks of two loaded files can be compared
// as one vector.
std::vector<std::int32_t> AllMarks(const std::int32_t (&table)[kEvents][kMarkSlots]) {
  std::vector<std::int32_t> out;
  for (int n = 0; n < kEvents; ++n) {
    const auto row = Marks(table, n);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// The blocks a file fills: the wearable file's one channel, or every channel of a model.
std::vector<int> FilledBlocks() {
  std::vector<int> out;
  // A DeviceType of -1 marks a wearable file. Its single filled block is the one at index FileCh -
  // 1, because FileCh counts from 1.
  if (DeviceType == -1) return {FileCh - 1};
  for (int c = 0; c < ChCount; ++c) out.push_back(c);
  return out;
}

// One generated file plus what the reader must report for it: device_type is -1 for wearable
// files, and ch_count is the channel count the reader reports.
struct FormatCase {
  const char* name;
  Format format;
  int channel;
  int period_ms;
  long rows;
  int hour, minute, second;
  int device_type;
  int ch_count;
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class EveryFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(EveryFormat, LoadsAsWrittenAndLooksLikeARecording) {
  const FormatCase& fc = GetParam();
  TempDir dir;
  GenOptions o;
  o.format = fc.format;
  o.channel = fc.channel;
  o.period_ms = fc.period_ms;
  o.rows = fc.rows;
  o.year = 2023, o.month = 12, o.day = 31;
  o.hour = fc.hour, o.minute = fc.minute, o.second = fc.second;
  const std::string path = dir.File("rec.csv");
  ASSERT_TRUE(WriteRecording(o, path)) << OptionsError(o);

  // The devices' lines end with CR LF and fit the 511 characters the line reader keeps.
  const std::string bytes = ReadBytes(path);
  std::size_t lines = 0;
  // Each line must end in LF, must not be empty, and must have CR before the LF. The text without
  // CR LF must fit in 511 characters.
  for (std::size_t at = 0; at < bytes.size(); ++lines) {
    const std::size_t lf = bytes.find('\n', at);
    ASSERT_NE(lf, std::string::npos) << "line " << lines;
    // Without this check, an empty line would make bytes[lf - 1] read the previous line's LF
    // instead of failing.
    ASSERT_GT(lf, at);
    EXPECT_EQ(bytes[lf - 1], '\r') << "line " << lines;
    EXPECT_LE(lf - at - 1, 511u) << "line " << lines;
    at = lf + 1;
  }

  RecordingUi ui;
  ASSERT_EQ(OpenRecording(path, ui), OpenResult::kLoaded);
  EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();
  EXPECT_EQ(DataCount, fc.rows);
  EXPECT_EQ(DeviceType, fc.device_type);
  EXPECT_EQ(ChCount, fc.ch_count);
  EXPECT_EQ(SampleTime, fc.period_ms);
  // Example (model4_midnight): the start is 23:50:00 = 85800 s. 400 rows at 5000 ms give a last
  // elapsed time of 1995 s. DateTime turns 87795 s into the next day, 2024-01-01, at 00:23:15.
  const std::int64_t start_s = fc.hour * 3600 + fc.minute * 60 + fc.second;
  const std::int64_t last_s = (fc.rows - 1) * fc.period_ms / 1000;
  EXPECT_NEAR(StartTime, DateTime(2023, 12, 31, start_s), 1e-9);
  EXPECT_NEAR(EndTime, DateTime(2023, 12, 31, start_s + last_s), 1e-9);

  int resets = 0;
  double gy_sum = 0;
  for (int r = 0; r < DataCount; ++r) {
    const DATA_TYPE& d = DataBuf[r];
    ASSERT_EQ(d.seq, r);
    // Elapsed time for the wearable device, the clock (past midnight too) for the models.
    const std::int64_t elapsed = static_cast<std::int64_t>(r) * fc.period_ms / 1000;
    // Example (wearable_37ms): record 1000 is at 37000 ms, which gives 37 s elapsed, counted from
    // zero rather than from the start clock.
    const std::int64_t expect_s = fc.device_type == -1 ? elapsed : (start_s + elapsed) % 86400;
    ASSERT_NEAR(d.time, expect_s / 86400.0, 1e-9) << "record " << r;
    // Only block 0's flag is counted. At least one baseline reset has to appear in each recording.
    resets += (d.block[0].flag & kFlagReset) != 0;
    gy_sum += d.gy;
    for (int c : FilledBlocks()) {
      const float* v = d.block[c].val;
      // The third value must equal the sum of the other two, to float precision.
      ASSERT_NEAR(v[kToHb35], v[kOxHb35] + v[kDxHb35], 1e-6) << "record " << r << " block " << c;
      ASSERT_GE(v[kStO235], 0.60f) << "record " << r;
      ASSERT_LE(v[kStO235], 0.75f) << "record " << r;
    }
  }
  EXPECT_GE(resets, 1);
  // At rest the y axis reads close to minus 1 G. Bursts of movement and tilt move the mean by only
  // a few hundredths.
  EXPECT_NEAR(gy_sum / DataCount, -0.98, 0.03);

  // Every started task ends later under the same number, unless the recording stops first.
  const auto starts = AllMarks(StartMark), ends = AllMarks(EndMark);
  ASSERT_FALSE(starts.empty());
  for (int n = 0; n < kEvents; ++n) {
    const auto s = Marks(StartMark, n), e = Marks(EndMark, n);
    // An event number may have one more start than ends, when the recording stops during a task.
    // The k-th start must precede the k-th end.
    ASSERT_TRUE(e.size() == s.size() || e.size() + 1 == s.size()) << "event " << n;
    for (std::size_t k = 0; k < e.size(); ++k) EXPECT_LT(s[k], e[k]) << "event " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Generator, EveryFormat,
    testing::Values(FormatCase{"wearable_ch3", Format::kWearable, 3, 100, 2000, 5, 6, 7, -1, 3},
                    // A period that does not divide a second: elapsed seconds round down.
                    FormatCase{"wearable_37ms", Format::kWearable, 8, 37, 3000, 0, 0, 0, -1, 8},
                    FormatCase{"model1", Format::kModel1, 1, 100, 1500, 9, 30, 0, 1, 4},
                    FormatCase{"model2", Format::kModel2, 1, 200, 1000, 14, 0, 59, 2, 5},
                    FormatCase{"model3", Format::kModel3, 1, 50, 2000, 12, 0, 0, 3, 2},
                    // The clock passes midnight and the end falls on the next day (and year).
                    FormatCase{"model4_midnight", Format::kModel4, 1, 5000, 400, 23, 50, 0, 4, 2}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST(Generator, RefusesWhatTheReadersWouldNotLoad) {
  struct Case {
    const char* why;
    GenOptions options;
  };
  // The base options are valid with 100 rows, so each case breaks exactly one rule.
  auto with = [](auto change) {
    GenOptions o;
    o.rows = 100;
    change(o);
    return o;
  };
  const Case cases[] = {
      {"no rows", with([](GenOptions& o) { o.rows = 0; })},
      {"a billion and one rows", with([](GenOptions& o) { o.rows = 1'000'000'001; })},
      {"channel 0", with([](GenOptions& o) { o.channel = 0; })},
      {"channel 9", with([](GenOptions& o) { o.channel = 9; })},
      {"wearable period 0", with([](GenOptions& o) { o.period_ms = 0; })},
      {"model period 49",
       with([](GenOptions& o) { o.format = Format::kModel2, o.period_ms = 49; })},
      {"model period 5001",
       with([](GenOptions& o) { o.format = Format::kModel3, o.period_ms = 5001; })},
      {"30 February", with([](GenOptions& o) { o.month = 2, o.day = 30; })},
      {"hour 24", with([](GenOptions& o) { o.hour = 24; })},
      // The wearable device counts elapsed time, which must stay below 24:00:00.
      {"elapsed 24:00:00", with([](GenOptions& o) { o.rows = 86401, o.period_ms = 1000; })},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string path = dir.File("refused.csv");
    EXPECT_FALSE(OptionsError(c.options).empty()) << c.why;
    EXPECT_FALSE(WriteRecording(c.options, path)) << c.why;
    // A refused recording must not leave a file behind, not even an empty one.
    EXPECT_FALSE(fs::exists(path)) << c.why;
  }
}

// At 86400 rows of 1 s, the last row is at 86399 s elapsed, just under the limit that 86401 rows
// break in the refusal test.
TEST(Generator, WearableReachesTheLastSecondOfADay) {
  TempDir dir;
  GenOptions o;
  o.rows = 86400;
  o.period_ms = 1000;
  o.hour = o.minute = o.second = 0;
  ASSERT_TRUE(WriteRecording(o, dir.File("day.csv"))) << OptionsError(o);
  RecordingUi ui;
  ASSERT_EQ(OpenRecording(dir.File("day.csv"), ui), OpenResult::kLoaded);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(DataCount, 86400);
  EXPECT_NEAR(DataBuf[DataCount - 1].time, 86399 / 86400.0, 1e-9);
}

// The events and physiology depend on the seed alone: a longer recording continues a
// shorter one, and another seed is another session.
TEST(Generator, SeedNamesOneSession) {
  TempDir dir;
  GenOptions o;
  o.rows = 500;
  ASSERT_TRUE(WriteRecording(o, dir.File("a.csv")));
  ASSERT_TRUE(WriteRecording(o, dir.File("b.csv")));
  o.rows = 1500;
  ASSERT_TRUE(WriteRecording(o, dir.File("long.csv")));
  o.rows = 500;
  o.seed = 2;
  ASSERT_TRUE(WriteRecording(o, dir.File("other.csv")));
  const std::string a = ReadBytes(dir.File("a.csv"));
  EXPECT_EQ(a, ReadBytes(dir.File("b.csv")));
  // The long file must start with the short file's bytes. That holds because the wearable header
  // does not depend on the row count.
  EXPECT_EQ(ReadBytes(dir.File("long.csv")).substr(0, a.size()), a);
  EXPECT_NE(ReadBytes(dir.File("other.csv")), a);
}

// Mean of series `s` of block `c` over records [from, to).
double Mean(int c, int s, int from, int to) {
  double sum = 0;
  for (int r = from; r < to; ++r) sum += DataBuf[r].block[c].val[s];
  return sum / (to - from);
}

TEST(Generator, CompanionFilesMergeAsOneSession) {
  TempDir dir;
  GenOptions o;
  o.rows = 6000;  // ten minutes: two blocks of tasks
  o.seed = 7;
  // The three files differ only in channel, which makes them companion files of one session with
  // seed 7.
  for (int ch = 1; ch <= 3; ++ch) {
    o.channel = ch;
    ASSERT_TRUE(WriteRecording(o, dir.File("ch" + std::to_string(ch) + ".csv")));
  }

  // Opened alone, each companion carries the same start, rows, times and marks.
  RecordingUi ui;
  ASSERT_EQ(OpenRecording(dir.File("ch2.csv"), ui), OpenResult::kLoaded);
  const double start2 = StartTime;
  const auto starts2 = AllMarks(StartMark), ends2 = AllMarks(EndMark);
  const double last_time2 = DataBuf[DataCount - 1].time;

  // OpenCommand loads the first file, and the OpenAddCommand calls below merge the others into it
  // as further channels.
  ASSERT_EQ(OpenCommand(dir.File("ch1.csv"), ui), OpenResult::kLoaded);
  EXPECT_EQ(StartTime, start2);
  EXPECT_EQ(AllMarks(StartMark), starts2);
  EXPECT_EQ(AllMarks(EndMark), ends2);
  EXPECT_EQ(DataBuf[DataCount - 1].time, last_time2);

  EXPECT_EQ(OpenAddCommand(dir.File("ch2.csv"), ui), OpenAddOutcome::kMerged);
  EXPECT_EQ(OpenAddCommand(dir.File("ch3.csv"), ui), OpenAddOutcome::kMerged);
  EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();
  EXPECT_EQ(ChCount, 3);
  EXPECT_EQ(DataCount, 6000);

  // Channels see the same session through different tissue: their values differ.
  int same = 0;
  // Starts at record 1 and counts the rows where channels 1 and 2 give the same OXHb.
  for (int r = 1; r < DataCount; ++r)
    same += DataBuf[r].block[0].val[kOxHb35] == DataBuf[r].block[1].val[kOxHb35];
  EXPECT_LT(same, DataCount / 10);

  // During a task OXHb rises and DXHb falls against the seconds before it, in every channel;
  // the second group follows more weakly.
  const auto starts = Marks(StartMark, 1), ends = Marks(EndMark, 1);
  ASSERT_GE(ends.size(), 3u);
  // At 100 ms, 50 records make the 5 s baseline. The late half of each task is compared against
  // that baseline, which leaves time for the delayed response to build.
  const int before = 5000 / o.period_ms;
  for (int c = 0; c < 3; ++c) {
    double ox = 0, dx = 0, ox4 = 0;
    for (std::size_t k = 0; k < ends.size(); ++k) {
      const int s = starts[k], e = ends[k], late = s + (e - s) / 2;
      ox += Mean(c, kOxHb35, late, e) - Mean(c, kOxHb35, s - before, s);
      dx += Mean(c, kDxHb35, late, e) - Mean(c, kDxHb35, s - before, s);
      ox4 += Mean(c, kOxHb4, late, e) - Mean(c, kOxHb4, s - before, s);
    }
    EXPECT_GT(ox, 0) << "channel " << c + 1;
    EXPECT_LT(dx, 0) << "channel " << c + 1;
    EXPECT_LT(ox4, ox) << "channel " << c + 1;
  }
}

// Runs the generator through the shell with each argument in single quotes and stderr discarded.
// Returns the exit code, or -1 when the process did not exit normally.
int RunGenerate(const std::vector<std::string>& args) {
  std::string cmd = LUMETRA_GENERATE_EXE;
  for (const auto& a : args) cmd += " '" + a + "'";
  cmd += " 2>/dev/null";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(GenerateCommand, WritesTheRequestedRecordingAndRefusesBadOptions) {
  TempDir dir;
  const std::string out = dir.File("cli.csv");
  // A start of 23:59:58 is 86398 s into the day, which the check below expects.
  ASSERT_EQ(RunGenerate({"--format", "model2", "--rows", "321", "--period", "250", "--seed", "9",
                         "--start", "2022/11/30 23:59:58", "-o", out}),
            0);
  RecordingUi ui;
  ASSERT_EQ(OpenRecording(out, ui), OpenResult::kLoaded);
  EXPECT_EQ(DeviceType, 2);
  EXPECT_EQ(DataCount, 321);
  EXPECT_EQ(SampleTime, 250);
  EXPECT_NEAR(StartTime, DateTime(2022, 11, 30, 86398), 1e-9);

  // This overwrites the same file using defaults apart from channel 4 and 10 rows.
  ASSERT_EQ(RunGenerate({"--channel", "4", "--rows", "10", "-o", out}), 0);
  ASSERT_EQ(OpenRecording(out, ui), OpenResult::kLoaded);
  EXPECT_EQ(FileCh, 4);
  EXPECT_TRUE(ui.messages.empty());

  const std::string bad = dir.File("bad.csv");
  // Each case is refused for one reason. In order: an unknown format, trailing characters, a model
  // period below 50, a missing time, 29 February of a non-leap year, a minus sign for the unsigned
  // seed, no -o, an unknown option, and -o with no value.
  const std::vector<std::vector<std::string>> refused = {
      {"--format", "model5", "-o", bad},
      {"--rows", "12x", "-o", bad},
      {"--period", "20", "--format", "model1", "-o", bad},
      {"--start", "2021/03/04", "-o", bad},
      {"--start", "2021/02/29 00:00:00", "-o", bad},
      {"--seed", "-1", "-o", bad},
      {"--rows", "10"},
      {"--bogus", "1", "-o", bad},
      {"-o"},
  };
  for (const auto& args : refused) {
    EXPECT_NE(RunGenerate(args), 0) << args.front();
    // A refused run must not create the output file.
    EXPECT_FALSE(fs::exists(bad)) << args.front();
  }
}

// The committed examples are what ./run and the README show.
TEST(Examples, OpenWithoutAMessage) {
  // Each committed file must load with its device type, and the three wearable files must merge
  // into one three-channel recording.
  const std::string dir = LUMETRA_EXAMPLES_DIR;
  const std::pair<const char*, int> files[] = {{"wearable-ch1.csv", -1}, {"wearable-ch2.csv", -1},
                                               {"wearable-ch3.csv", -1}, {"model1.csv", 1},
                                               {"model2.csv", 2},        {"model3.csv", 3},
                                               {"model4.csv", 4}};
  for (const auto& [name, type] : files) {
    RecordingUi ui;
    EXPECT_EQ(OpenRecording(dir + "/" + name, ui), OpenResult::kLoaded) << name;
    EXPECT_EQ(DeviceType, type) << name;
    EXPECT_TRUE(ui.messages.empty()) << name;
  }
  RecordingUi ui;
  ASSERT_EQ(OpenCommand(dir + "/wearable-ch1.csv", ui), OpenResult::kLoaded);
  EXPECT_EQ(OpenAddCommand(dir + "/wearable-ch2.csv", ui), OpenAddOutcome::kMerged);
  EXPECT_EQ(OpenAddCommand(dir + "/wearable-ch3.csv", ui), OpenAddOutcome::kMerged);
  EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();
  EXPECT_EQ(ChCount, 3);
}

}  // namespace
}  // namespace lumetra::gen
