// lumetra-convert run as a user runs it: --info and --dump output, messages and exit statuses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "support/run_program.h"
#include "test_util.h"

namespace lumetra {
namespace {

using test::ModelRow;
using test::Row;
using test::TempDir;
using test::WearableRow;
using test::WearableText;

using test::Outcome;
using test::Quote;
using test::RunConvert;
using test::SplitBy;

// Formats a float the way the dump's float fields are compared below. It widens the value to
// double and prints nine significant digits, which is enough to tell any two floats apart.
std::string G9(float v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.9g", static_cast<double>(v));
  return b;
}
// Prints seventeen significant digits for the double time field, which the tests expect as seconds
// since midnight divided by 86400.
std::string G17(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// Field numbers of the dump.
constexpr int kFieldsPerBlock = 1 + kSeries;
// Each dump line starts with six fields: index, time, seq and three accelerations. Then comes one
// block per channel slot, made of a flag field followed by kSeries values. For block 2 the flag
// sits at field 6 + 2 * kFieldsPerBlock.
int FlagField(int block) { return 6 + block * kFieldsPerBlock; }
// A block's series values follow its flag directly, so series 0 is one field past the flag.
int ValField(int block, int series) { return FlagField(block) + 1 + series; }

// A recording of channel 2 with four records whose events give the marks --info reports. START 1
// on records 0 and 2 gives StartMark1, END 1 on record 1 gives EndMark1, and RESET START 0 on
// record 3 gives StartMark0.
std::string WearableFixture() {
  return WearableText(
      2, 100,
      {WearableRow(1, "0:00:00").Set(0, "START 1"), WearableRow(2, "0:00:01").Set(0, "END 1"),
       WearableRow(3, "0:00:02").Set(0, "START 1"),
       WearableRow(4, "1:00:00").Set(0, "RESET START 0")});
}

// A processing result whose first line names the source, ADD, NORM, width 5 and channels 2 and 5.
// --info reports these as dispmode=1, mode=0, ave=2 and ch=25. The S3 event of the first record
// becomes StartMark3: 0.
std::string ResultFixture() {
  return test::Lines(
      {"SOURCE,rec.csv,ADD,NORM,5,CH25", "S/N,Kq70,RATE,100", "START 2021/03/04 05:06:07",
       "END   2021/03/04 06:06:07", ",,,,,,ADD",
       "TIME,SEQ,Acceleration x[G],Acceleration y[G],Acceleration z[G],EVENT,ERROR,OXHb-35[mM],"
       "DXHb-35[mM],TOHb-35[mM],Sto2-35[%],ERROR,OXHb-4[mM],DXHb-4[mM]",
       "00:00:00,1, 0.10,-0.98, 0.05,S3,E, 0.0123,-0.0045, 0.0078, 65.43,E, 0.0101,-0.0032",
       "01:00:00,2, 0.00, 0.00, 0.00,,, 0.0000, 0.0000, 0.0000,  0.00,, 0.0000, 0.0000"});
}

// The whole --info text is compared, so any change to its keys, their order or the marks listed
// fails here. A wearable file reports DeviceType -1.
TEST(CliInfo, WearableRecording) {
  TempDir dir;
  const Outcome r = RunConvert({"--info", dir.Write("rec.csv", WearableFixture())});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "DeviceType: -1\n"
            "DeviceID: Kq70\n"
            "ChCount: 2\n"
            "FileCh: 2\n"
            "SampleTime: 100\n"
            "StartTime: 2021/03/04 05:06:07\n"
            "EndTime: 2021/03/04 06:06:07\n"
            "DataCount: 4\n"
            "IsProcFile: 0\n"
            "ZiziApplied: 0\n"
            "StartMark0: 3\n"
            "StartMark1: 0 2\n"
            "EndMark1: 1\n");
}

TEST(CliInfo, ResultFileShowsItsConditions) {
  TempDir dir;
  // INPUT comes before the option here, showing that the order of arguments does not matter.
  const Outcome r = RunConvert({dir.Write("result.csv", ResultFixture()), "--info"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "DeviceType: -1\n"
            "DeviceID: Kq70\n"
            "ChCount: 5\n"
            "FileCh: 0\n"
            "SampleTime: 100\n"
            "StartTime: 2021/03/04 05:06:07\n"
            "EndTime: 2021/03/04 06:06:07\n"
            "DataCount: 2\n"
            "IsProcFile: 1\n"
            "ZiziApplied: 0\n"
            "Condition: source=rec.csv dispmode=1 mode=0 ave=2 ch=25\n"
            "StartMark3: 0\n");
}

// Files as the devices write them, double-byte labels and all.
TEST(CliInfo, FixtureFiles) {
  // Each pair holds a fixture file and the exact --info text expected for it.
  const std::pair<const char*, const char*> cases[] = {
      {"wearable-double-byte-labels.csv",
       "DeviceType: -1\nDeviceID: Kq70\nChCount: 3\nFileCh: 3\nSampleTime: 100\n"
       "StartTime: 2021/03/04 05:06:07\nEndTime: 2021/03/04 05:06:08\nDataCount: 4\nIsProcFile: 0\n"
       "ZiziApplied: 0\nStartMark1: 1\nEndMark1: 3\n"},
      {"model1-double-byte-start-and-titles.csv",
       "DeviceType: 1\nDeviceID: Kq701\nChCount: 4\nFileCh: 0\nSampleTime: 200\n"
       "StartTime: 2021/03/04 05:06:07\nEndTime: 2021/03/04 05:06:09\nDataCount: 3\nIsProcFile: 0\n"
       "ZiziApplied: 0\nStartMark2: 0\nEndMark2: 1\n"},
      // The gap line is read as one more record.
      {"result-average-model3-with-gap.csv",
       "DeviceType: 3\nDeviceID: Kq703\nChCount: 2\nFileCh: 0\nSampleTime: 100\n"
       "StartTime: 2021/03/04 05:06:07\nEndTime: 2021/03/04 05:06:10\nDataCount: 4\nIsProcFile: 1\n"
       "ZiziApplied: 0\nCondition: source=m3.csv dispmode=1 mode=1 ave=1 ch=12\nStartMark0: "
       "0\nEndMark0: 3\n"},
  };
  TempDir dir;
  for (const auto& [file, info] : cases) {
    const Outcome r = RunConvert({"--info", std::string(LUMETRA_TEST_DATA) + "/" + file});
    EXPECT_EQ(r.status, 0) << file << ": " << r.err;
    EXPECT_EQ(r.out, info) << file;
  }
}

// Builds the header line the dump must start with. Each block gets a b<n>_flag column, then
// b<n>_v0 up to the last series.
std::string ExpectedDumpHeader() {
  std::string h = "index,time,seq,gx,gy,gz";
  for (int b = 0; b < kBlocks; ++b) {
    h += ",b" + std::to_string(b) + "_flag";
    for (int v = 0; v < kSeries; ++v) h += ",b" + std::to_string(b) + "_v" + std::to_string(v);
  }
  return h;
}

// The dump's lines split into fields; the file must end with LF and hold no CR.
std::vector<std::vector<std::string>> ReadDump(const std::string& path) {
  const std::string text = test::ReadFileBytes(path);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_TRUE(!text.empty() && text.back() == '\n');
  std::vector<std::vector<std::string>> rows;
  // Splitting on LF leaves an empty piece after the final LF; it is dropped so that every row is
  // either the header or a record.
  auto lines = SplitBy(text, '\n');
  lines.pop_back();  // after the last LF
  for (const auto& l : lines) rows.push_back(SplitBy(l, ','));
  return rows;
}

// Each field set on the first record lands in a known dump field, and every field left unset must
// come out as 0.
TEST(CliDump, WearableRecordsWithEveryField) {
  TempDir dir;
  Row first = WearableRow(7, "1:02:03");
  first.Set(3, "0.1")
      .Set(4, "-0.98")
      .Set(5, "1e-3")
      .Set(6, "0.0123")
      .Set(7, "-0.0045")
      .Set(8, "0.3")
      .Set(9, "1.1")
      .Set(10, "-2.2")
      .Set(12, "65.43");
  // A file of channel 3, so its values fill block 2 only. The second record carries nothing but a
  // RESET event.
  const std::string input = dir.Write(
      "rec.csv", WearableText(3, 100, {first, WearableRow(8, "23:59:59").Set(0, "RESET")}));
  // With --dump pointed at a file, nothing goes to the standard output.
  const Outcome r = RunConvert({input, "--dump", dir.File("dump.csv")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");

  const auto rows = ReadDump(dir.File("dump.csv"));
  ASSERT_EQ(rows.size(), 3u);
  ASSERT_EQ(test::Join(rows[0]), ExpectedDumpHeader());
  // Every line has 303 fields: the six leading ones plus kBlocks blocks of kFieldsPerBlock fields
  // each.
  ASSERT_EQ(rows[0].size(), 303u);
  for (std::size_t i = 1; i < rows.size(); ++i) ASSERT_EQ(rows[i].size(), 303u) << "line " << i;

  const auto& d = rows[1];
  EXPECT_EQ(d[0], "0");
  // The time field is a fraction of a day: 1:02:03 is 3723 s, so the value is 3723 / 86400.
  EXPECT_EQ(d[1], G17((1 * 3600 + 2 * 60 + 3) / 86400.0));
  EXPECT_EQ(d[2], "7");
  EXPECT_EQ(d[3], G9(0.1f));
  EXPECT_EQ(d[4], G9(-0.98f));
  EXPECT_EQ(d[5], G9(1e-3f));
  const int c = 2;  // channel 3
  EXPECT_EQ(d[FlagField(c)], "0");
  // Input fields 6, 7, 8, 12, 9 and 10 become series 0 to 5, in that order.
  EXPECT_EQ(d[ValField(c, 0)], G9(0.0123f));
  EXPECT_EQ(d[ValField(c, 1)], G9(-0.0045f));
  EXPECT_EQ(d[ValField(c, 2)], G9(0.3f));
  // Field 12 is a percentage and is stored divided by 100 in float, so 65.43 becomes 0.6543.
  EXPECT_EQ(d[ValField(c, 3)], G9(65.43f / 100.0f));
  EXPECT_EQ(d[ValField(c, 4)], G9(1.1f));
  EXPECT_EQ(d[ValField(c, 5)], G9(-2.2f));
  for (int v = 6; v < kSeries; ++v) EXPECT_EQ(d[ValField(c, v)], "0");
  // No other block from 0 to 7 takes any of the first record's values.
  for (int b : {0, 1, 3, 4, 5, 6, 7})
    for (int v = 0; v < kSeries; ++v) EXPECT_EQ(d[ValField(b, v)], "0") << "block " << b;

  const auto& e = rows[2];
  EXPECT_EQ(e[0], "1");
  EXPECT_EQ(e[1], G17(86399 / 86400.0));
  // A RESET event is stored as 32768 in block 0's flag, even though the file holds channel 3.
  EXPECT_EQ(e[FlagField(0)], "32768");
}

// A model 1 row with marks R and E in fields 6 and 7 gives block 0's flag 32769. The E in field 17
// gives block 1's flag 2.
TEST(CliDump, ModelFlagsAndResultFileBlocks) {
  TempDir dir;
  const std::string model1 = dir.Write(
      "m1.csv", test::WithRows(test::Model1Header(),
                               {ModelRow(43, 1).Set(6, "R").Set(7, "E").Set(8 + 9, "E")}));
  Outcome r = RunConvert({"--dump", dir.File("m1.dump"), model1});
  ASSERT_EQ(r.status, 0) << r.err;
  auto rows = ReadDump(dir.File("m1.dump"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][FlagField(0)], "32769");
  EXPECT_EQ(rows[1][FlagField(1)], "2");

  // From a result file, the saved values reach blocks 9, 17, 18 and 26, while raw block 0 holds
  // only the error flag.
  const std::string result = dir.Write("result.csv", ResultFixture());
  r = RunConvert({"--dump", dir.File("r.dump"), result});
  ASSERT_EQ(r.status, 0) << r.err;
  rows = ReadDump(dir.File("r.dump"));
  ASSERT_EQ(rows.size(), 3u);
  const auto& d = rows[1];
  EXPECT_EQ(d[3], G9(0.1f));
  EXPECT_EQ(d[4], G9(-0.98f));
  EXPECT_EQ(d[FlagField(0)], "3");  // both error columns, in the raw block
  for (int b : {9, 17, 18, 26}) {
    EXPECT_EQ(d[ValField(b, 0)], G9(0.0123f)) << "block " << b;
    EXPECT_EQ(d[ValField(b, 1)], G9(-0.0045f)) << "block " << b;
    EXPECT_EQ(d[ValField(b, 2)], G9(0.0078f)) << "block " << b;
    // TOHb and Sto2 become series 2 and 3, with Sto2 divided by 100. The two columns after the
    // second ERROR become series 4 and 5.
    EXPECT_EQ(d[ValField(b, 3)], G9(65.43f / 100.0f)) << "block " << b;
    EXPECT_EQ(d[ValField(b, 4)], G9(0.0101f)) << "block " << b;
    EXPECT_EQ(d[ValField(b, 5)], G9(-0.0032f)) << "block " << b;
  }
  // Raw block 0 keeps every value at zero.
  for (int v = 0; v < kSeries; ++v) EXPECT_EQ(d[ValField(0, v)], "0");
}

// Matches a whole line, so other lines on the standard error do not affect the check.
bool HasLine(const std::string& text, const std::string& line) {
  for (const auto& l : SplitBy(text, '\n'))
    if (l == line) return true;
  return false;
}

// Four inputs that cannot be loaded: a row one field short, a missing path, a directory, and a
// file holding only header lines. Each exits with 1 and prints nothing to the standard output.
TEST(CliStatus, FailuresToLoadExitWithOne) {
  TempDir dir;
  Row short_row = WearableRow(1);
  // Removing the last field leaves the only record one field short.
  short_row.f.pop_back();
  const std::string malformed = dir.Write("malformed.csv", WearableText(1, 100, {short_row}));
  Outcome r = RunConvert({"--info", malformed});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(HasLine(r.err, "ERROR: Data format error.")) << r.err;
  EXPECT_EQ(r.out, "");

  r = RunConvert({"--info", dir.File("missing.csv")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");

  r = RunConvert({"--info", dir.path()});
  EXPECT_EQ(r.status, 1);
  // The directory case has an exact message: the program name, the path and the system's reason.
  EXPECT_EQ(r.err, "lumetra-convert: cannot open " + dir.path() + ": Is a directory\n");

  r = RunConvert(
      {"--info", dir.Write("header-only.csv", test::Lines(test::WearableHeader(1, 100)))});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
}

// The second record's third field is the malformed number 1.2.3. The error names it, and neither
// the --info text nor the dump file is produced.
TEST(CliStatus, ConversionErrorDoesNothingFurther) {
  TempDir dir;
  const std::string bad =
      dir.Write("bad.csv", WearableText(1, 100, {WearableRow(1), WearableRow(2).Set(3, "1.2.3")}));
  const Outcome r = RunConvert({"--info", "--dump", dir.File("dump.csv"), bad});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("1.2.3"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir.File("dump.csv")));
}

TEST(CliStatus, InfoAndDumpTogether) {
  TempDir dir;
  const Outcome r =
      RunConvert({dir.Write("rec.csv", WearableFixture()), "--dump", dir.File("d.csv"), "--info"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("DataCount: 4\n"), std::string::npos);
  // The dump holds a header plus the fixture's four records.
  EXPECT_EQ(ReadDump(dir.File("d.csv")).size(), 5u);
}

TEST(CliStatus, DumpThatCannotBeWrittenExitsWithOne) {
  TempDir dir;
  const Outcome r =
      RunConvert({dir.Write("rec.csv", WearableFixture()), "--dump", dir.File("no/such/dir.csv")});
  EXPECT_EQ(r.status, 1);
}

// /dev/full fails every write, so the program must notice that writing its standard output failed;
// --dump - sends the dump there. The command goes through the shell for the redirections, so the
// raw status is decoded with WIFEXITED and WEXITSTATUS.
TEST(CliStatus, StandardOutputThatCannotBeWrittenExitsWithOne) {
  TempDir dir;
  const std::string rec = dir.Write("rec.csv", WearableFixture());
  for (const char* option : {"--info", "--dump"}) {
    SCOPED_TRACE(option);
    std::string cmd =
        Quote(LUMETRA_CONVERT_EXE) + " " + option + (std::string(option) == "--dump" ? " -" : "");
    cmd += " " + Quote(rec) + " >/dev/full 2>" + Quote(dir.File("stderr.txt"));
    const int rc = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << rc;
    EXPECT_EQ(test::ReadFileBytes(dir.File("stderr.txt")),
              "lumetra-convert: cannot write the standard output\n");
  }
}

TEST(CliStatus, UsageErrorsExitWithTwo) {
  TempDir dir;
  const std::string input = dir.Write("rec.csv", WearableFixture());
  // The cases are an unknown option, no arguments at all, --info without INPUT, and --dump without
  // its path.
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus", input},
      {},
      {"--info"},
      {input, "--dump"},
  };
  for (const auto& args : cases) {
    const Outcome r = RunConvert(args);
    EXPECT_EQ(r.status, 2) << test::Join(args);
    EXPECT_EQ(r.out, "") << test::Join(args);
  }
}

// Every option that would change or write output exits with 2 when INPUT is a result file, and
// out.csv is never created.
TEST(CliStatus, ResultFileIsReadOnly) {
  TempDir dir;
  const std::string result = dir.Write("result.csv", ResultFixture());
  const std::string other = dir.Write("other.csv", WearableFixture());
  const std::vector<std::vector<std::string>> cases = {
      {"--add", other},
      {"--ave", "3"},
      {"--average"},
      {"--differential"},
      {"--channels", "2"},
      {"--zizi"},
      {"-o", dir.File("out.csv")},
      {"--output", dir.File("out.csv")},
  };
  for (auto args : cases) {
    args.push_back(result);
    const Outcome r = RunConvert(args);
    EXPECT_EQ(r.status, 2) << test::Join(args);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.csv")));
}

TEST(CliStatus, BadOptionValuesAreUsageErrors) {
  TempDir dir;
  const std::string wearable = dir.Write("rec.csv", WearableFixture());  // channel 2 only
  const std::string model1 = dir.Write(
      "m1.csv", test::WithRows(test::Model1Header(), {ModelRow(test::kModel1Fields, 1).str()}));
  // Widths 4 and 13 and a non-number are refused for --ave. For --channels, 9, 0, a disabled box
  // and a hidden box are refused.
  const std::vector<std::vector<std::string>> cases = {
      {"--ave", "4", wearable},
      {"--ave", "x", wearable},
      {"--ave", "13", wearable},
      {"--channels", "9", wearable},
      {"--channels", "0", wearable},
      {"--channels", "1", wearable},  // CH1 of a channel-2 wearable file is disabled
      {"--channels", "5", model1},    // hidden: model 1 has four channels
      {"--add", wearable, model1},    // companion files belong to wearable recordings
  };
  for (const auto& args : cases) {
    const Outcome r = RunConvert(args);
    EXPECT_EQ(r.status, 2) << test::Join(args);
    EXPECT_EQ(r.out, "");
  }
}

// An existing output is a failure with status 1, not a usage error. The message starts with
// ERROR:, names the path, and the file keeps its bytes.
TEST(CliStatus, ExistingOutputIsKeptWithoutForce) {
  TempDir dir;
  const std::string input = dir.Write("rec.csv", WearableFixture());
  const std::string out = dir.Write("out.csv", "keep me");
  const Outcome r = RunConvert({input, "-o", out});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("ERROR: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(out), std::string::npos) << r.err;
  EXPECT_EQ(test::ReadFileBytes(out), "keep me");
}

}  // namespace
}  // namespace lumetra
