// lumetra-convert --zizi, run as a user runs it: the program and the tool side by side in a
// folder of the test's own, on recordings generated from known components.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "ingest/open_command.h"
#include "support/run_program.h"
#include "zizi_fixtures.h"

namespace lumetra {
namespace {

using namespace zizitest;

// Runs the built lumetra-convert as its own process with --zizi, from a private bin_ folder that
// also holds either the real separation tool or a small shell script under kZiziToolFile, on CSV
// recordings written into a separate work_ folder. Each test passes PATH explicitly through
// Convert, so the readiness check sees either kSystemPath alone, which has only system folders, or
// kMatlabPath, which adds one entry that the check accepts. Results are judged from exit status,
// stderr and stdout, the run folders left under bin_ and the exchange files in them, and by
// reopening the saved file with OpenCommand, which fills the program's global store.
const std::string kSystemPath = "/usr/local/bin:/usr/bin:/bin";
const std::string kMatlabPath = kSystemPath + ":/opt/matlab/R2019b/runtime/glnxa64";

// Each test gets fresh bin_ and work_ folders, so run folders, tool files and outputs never carry
// over between tests.
class ZiziConvertTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    // The converter is copied rather than run where it was built, so the tool it looks for beside
    // itself, and the run folders it makes there, are all inside bin_.
    std::filesystem::copy_file(LUMETRA_CONVERT_EXE, bin_.File("lumetra-convert"));
  }
  // copy_file with default options fails when the target exists, so a test that installs the tool
  // twice must remove it first.
  void WithRealTool() { std::filesystem::copy_file(VIDAV_EXE, bin_.File(kZiziToolFile)); }
  // A stand-in that writes `odcf` as its CF result and exits with `code`.
  void WithStandIn(int code, const std::string& odcf) {
    // odcf is pasted inside printf's single quotes, so a "\\r\\n" in the C++ literal reaches
    // printf as \r\n and becomes CR LF in odcf.txt; the script writes into its working directory
    // and leaves odc.txt's other results unwritten.
    const std::string path =
        bin_.Write(kZiziToolFile, "#!/bin/sh\nprintf '" + odcf + "' > odcf.txt\nexit " +
                                      std::to_string(code) + "\n");
    MakeExecutable(path);
  }
  // Default PATH is kMatlabPath, so the readiness check passes unless a test hands in kSystemPath;
  // the converter runs with work_ as its folder.
  Outcome Convert(const std::vector<std::string>& args, const std::string& path = kMatlabPath) {
    return RunProgram(bin_.File("lumetra-convert"), args, {work_.path(), path});
  }

  TempDir bin_;   // lumetra-convert and the tool
  TempDir work_;  // the user's recordings and working folder
};

// Model 1, four channels, each the sum of two known components with a known Ks.
TEST_F(ZiziConvertTest, SeparatesAGeneratedRecordingAndSavesTheComponents) {
  WithRealTool();
  // One Ks per channel, spread from 0.5 to 3.6 so a channel mix-up would show in the recovered
  // values.
  const double truth[4] = {0.5, 1.2, 2.0, 3.6};
  const int n = 2400;
  std::vector<KnownChannel> known;
  for (int c = 0; c < 4; ++c) known.push_back(MakeKnownChannel(n, truth[c], c));
  // Rows builds n rows of 4 channels by calling the lambda for each (row i, channel c); each Ch
  // takes the known channel's x and y at sample i, narrowed to float.
  const auto rows = Rows(n, 4, [&](int i, int c) {
    const KnownChannel& k = known[static_cast<std::size_t>(c)];
    const auto at = static_cast<std::size_t>(i);
    return Ch{static_cast<float>(k.x(at)), static_cast<float>(k.y(at, kKf)), 1, 60, 0, 0};
  });
  const std::string in = work_.Write("rec.csv", Model1File(rows));
  const std::string out = work_.File("out.csv");

  // --info makes the converter print a summary on stdout, which is searched below for the
  // ZiziApplied and DataCount lines.
  const Outcome r = Convert({"--zizi", "--info", "-o", out, in});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("ZiziApplied: 1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("DataCount: 2400\n"), std::string::npos) << r.out;
  // The exchange files lie in the run's folder beside the program (a folder the user may
  // write), not in the working folder.
  const auto runs = RunFolders(bin_.path());
  // Exactly one folder: this single run made one and no other run left any.
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(Exists(runs[0] + "/odc.txt"));
  EXPECT_FALSE(Exists(work_.File("odc.txt")));

  const auto ks_lines = SplitLines(ReadFileBytes(runs[0] + "/ks.txt"));
  ASSERT_EQ(ks_lines.size(), 1u);
  std::vector<double> ks;
  // ks.txt holds one space-separated line; find returns npos on the last field, min clamps it to
  // the line's end. For "0.5 1.2": at 0 gives sp 3 and "0.5", at 4 gives sp 7 and "1.2", at 8 ends
  // the loop.
  for (std::size_t at = 0; at < ks_lines[0].size();) {
    const std::size_t sp = std::min(ks_lines[0].find(' ', at), ks_lines[0].size());
    ks.push_back(std::stod(ks_lines[0].substr(at, sp - at)));
    at = sp + 1;
  }
  ASSERT_EQ(ks.size(), 4u);
  for (int c = 0; c < 4; ++c) {
    std::printf("CH%d: Ks %.4f, recovered %.4f\n", c + 1, truth[c],
                ks[static_cast<std::size_t>(c)]);
    // Relative tolerance of 0.2 percent of the true Ks, e.g. 0.0072 for 3.6 and 0.001 for 0.5.
    EXPECT_NEAR(ks[static_cast<std::size_t>(c)], truth[c], 2e-3 * truth[c]);
  }

  // Read back, the result file carries the components and says so.
  const auto lines = SplitLines(ReadFileBytes(out));
  ASSERT_GT(lines.size(), 6u);
  EXPECT_NE(lines[5].find("OXHb-CF[mM],DXHb-CF[mM],OXHb-CS[mM],DXHb-CS[mM]"), std::string::npos)
      << lines[5];
  ScriptedUi ui;
  // Loading replaces the program's global store, so IsProcFile, ZiziApplied, Controls, DataCount
  // and DataBuf below describe the saved file.
  ASSERT_EQ(OpenCommand(out, ui), OpenResult::kLoaded);
  EXPECT_TRUE(IsProcFile);
  EXPECT_TRUE(ZiziApplied);
  EXPECT_EQ(Controls.Region2Caption, "ExBrain");
  ASSERT_EQ(DataCount, n);
  double worst = 0;
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < 4; ++c) {
      const KnownChannel& k = known[static_cast<std::size_t>(c)];
      const auto at = static_cast<std::size_t>(i);
      // Components are read from each channel's smoothed block; the expected values are a and kKf
      // times a for CF, b and the channel's ks times b for CS.
      const CH_DATA_TYPE& b = DataBuf[i].block[kSmoothBlock(c)];
      worst = std::max(
          {worst, std::fabs(b.val[kOxHbCF] - k.a[at]), std::fabs(b.val[kDxHbCF] - kKf * k.a[at]),
           std::fabs(b.val[kOxHbCS] - k.b[at]), std::fabs(b.val[kDxHbCS] - k.ks * k.b[at])});
    }
  std::printf("largest component error in the saved file %.5f (signals of about 1)\n", worst);
  // Absolute bound of 0.002 on the worst of all 4 components of all 4 channels over all 2400
  // samples.
  EXPECT_LT(worst, 2e-3);
}

TEST_F(ZiziConvertTest, NotReadyIsAFailureOfTheRun) {
  struct Case {
    const char* name;
    bool tool;
    std::string path;
  };
  // Each case breaks exactly one of the two conditions and keeps the other met.
  const std::vector<Case> cases = {
      {"no MATLAB on the PATH", true, kSystemPath},
      {"no tool beside the program", false, kMatlabPath},
  };
  const std::string in = work_.Write("rec.csv", Model3File(PlainRows(5, 2)));
  const std::string out = work_.File("out.csv");
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Removing first lets WithRealTool copy without meeting an existing file, and makes the second
    // case really have no tool; a failed remove on a missing file is ignored.
    std::remove(bin_.File(kZiziToolFile).c_str());
    if (tc.tool) WithRealTool();
    const Outcome r = Convert({"--zizi", "--info", "-o", out, in}, tc.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.err,
        "ERROR: ZIZI processing is not available: it needs vidaV.exe beside lumetra-convert and "
        "a PATH entry containing MATLAB.\n");
    EXPECT_EQ(r.out, "");  // nothing further is done
    EXPECT_FALSE(Exists(out));
    // Readiness is checked before any run folder is made under bin_.
    EXPECT_TRUE(RunFolders(bin_.path()).empty());
  }
}

TEST_F(ZiziConvertTest, AFailedRunWritesNothing) {
  struct Case {
    const char* name;
    int code;
    std::string odcf;
    std::string err;
  };
  // An exit code other than 0 gives the generic message; an unreadable number names the file, line
  // and text.
  const std::vector<Case> cases = {
      {"the tool exits with 2", 2, "", "ERROR: Failed to ZIZI processing.\n"},
      {"a result that is no number", 0, "1 2 3 4\\r\\n1 2 x 4\\r\\n",
       "ERROR: odcf.txt line 2: \"x\" is not a valid floating point value.\n"},
  };
  const std::string in = work_.Write("rec.csv", Model3File(PlainRows(5, 2)));
  const std::string out = work_.File("out.csv");
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Each case overwrites the script, so the second case does not see the first one's exit code.
    WithStandIn(tc.code, tc.odcf);
    const Outcome r = Convert({"--zizi", "--info", "-o", out, in});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, tc.err);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(Exists(out));
  }
}

// Short results are no failure: the store, and so the saved file, keeps the rows that have
// components.
TEST_F(ZiziConvertTest, ShortResultsShortenTheSavedRecording) {
  // Two result lines for a five-row, two-channel recording; no odcs.txt or ks.txt is written.
  WithStandIn(0, "1 2 3 4\\r\\n5 6 7 8\\r\\n");
  const std::string out = work_.File("out.csv");
  const Outcome r =
      Convert({"--zizi", "--info", "-o", out, work_.Write("rec.csv", Model3File(PlainRows(5, 2)))});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("DataCount: 2\n"), std::string::npos) << r.out;
  const auto lines = SplitLines(ReadFileBytes(out));
  ASSERT_EQ(lines.size(), 8u);
  // CH1: ERROR, OXHb-35, DXHb-35, TOHb-35, Sto2-35, then the components.
  const auto f = SplitFields(lines[7]);
  ASSERT_GT(f.size(), 14u);
  EXPECT_EQ(std::vector<std::string>(f.begin() + 11, f.begin() + 15),
            (std::vector<std::string>{" 5.0000", " 6.0000", " 0.0000", " 0.0000"}));
}

// A tool that does not end within --zizi-timeout is stopped: the run fails and writes nothing.
TEST_F(ZiziConvertTest, ATimeoutStopsTheTool) {
  // The script writes its result into its own folder, bin_, records its PID and then execs sleep,
  // so the sleeping process keeps that PID and the check below shows the tool process itself was
  // ended.
  const std::string tool =
      bin_.Write(kZiziToolFile,
                 "#!/bin/sh\nd=$(dirname \"$0\")\nprintf '1 2 3 4\\r\\n' > \"$d/odcf.txt\"\n"
                 "echo $$ > \"$d/tool.pid\"\nexec sleep 30\n");
  MakeExecutable(tool);
  const std::string in = work_.Write("rec.csv", Model3File(PlainRows(5, 2)));
  const std::string out = work_.File("out.csv");
  // A 0.5 second limit against a 30 second sleep.
  const Outcome r = Convert({"--zizi", "--zizi-timeout", "0.5", "--info", "-o", out, in});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "lumetra-convert: the separation tool did not end within 0.5 seconds: stopped\n"
            "ERROR: Failed to ZIZI processing.\n");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(Exists(out));
  const pid_t pid = static_cast<pid_t>(std::stol(ReadFileBytes(bin_.File("tool.pid"))));
  // Waits up to 500 times 10 ms, 5 seconds, for the process to be gone.
  for (int i = 0; i < 500 && ::kill(pid, 0) == 0; ++i) usleep(10000);
  EXPECT_NE(::kill(pid, 0), 0);

  // A tool that ends in time is not disturbed.
  WithStandIn(0, "1 2 3 4\\r\\n");
  // The --option=value form is accepted too, and a limit that is not reached leaves the run
  // successful.
  EXPECT_EQ(Convert({"--zizi", "--zizi-timeout=60", "-o", out, in}).status, 0);
}

TEST_F(ZiziConvertTest, TimeoutTakesSecondsAboveZeroAndOnlyWithZizi) {
  const std::string in = work_.Write("rec.csv", Model3File(PlainRows(5, 2)));
  // Every case is a usage error with status 2: zero, negative, trailing text after a number, nan,
  // a flag with no value after it, and the flag without --zizi.
  const struct {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"--zizi", "--zizi-timeout", "0", in},
       "--zizi-timeout takes a number of seconds above 0, not 0"},
      {{"--zizi", "--zizi-timeout", "-3", in},
       "--zizi-timeout takes a number of seconds above 0, not -3"},
      {{"--zizi", "--zizi-timeout", "1e9x", in},
       "--zizi-timeout takes a number of seconds above 0, not 1e9x"},
      {{"--zizi", "--zizi-timeout", "nan", in},
       "--zizi-timeout takes a number of seconds above 0, not nan"},
      {{"--zizi", in, "--zizi-timeout"}, "--zizi-timeout needs a value"},
      {{"--zizi-timeout", "5", in}, "--zizi-timeout needs --zizi"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.err);
    const Outcome r = Convert(tc.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              std::string("lumetra-convert: ") + tc.err + "\nTry 'lumetra-convert --help'.\n");
    // Argument errors stop the run before any exchange file is written beside the program.
    EXPECT_FALSE(Exists(bin_.File("odc.txt")));
  }
  EXPECT_NE(Convert({"--help"}).out.find("--zizi-timeout SECONDS"), std::string::npos);
}

// Two runs of one installation at once: each takes its own components. A stand-in that waits
// before it answers with its input makes the runs overlap.
TEST_F(ZiziConvertTest, TwoRunsAtOnceKeepToTheirOwnFiles) {
  // The one-second sleep makes the two runs overlap; copying odc.txt to both results means each
  // run gets back exactly what it sent, and ks.txt gives both channels a Ks of 1.
  const std::string tool =
      bin_.Write(kZiziToolFile,
                 "#!/bin/sh\nsleep 1\ncp odc.txt odcf.txt\ncp odc.txt odcs.txt\n"
                 "printf '1 1\\r\\n' > ks.txt\n");
  MakeExecutable(tool);
  const int rows[2] = {5, 7};
  // A single shell line starts both conversions in the background and waits for them, so they run
  // at once; the shell's status only confirms the line ran, and each run's own output is checked
  // through its .out file.
  std::string cmd =
      "cd " + Quote(work_.path()) + " || exit 1; export PATH=" + Quote(kMatlabPath) + ";";
  for (int k = 0; k < 2; ++k) {
    const std::string name = "rec" + std::to_string(k);
    work_.Write(name + ".csv", Model3File(Rows(rows[k], 2, [k](int i, int c) {
                  // Values differ per run, 100 + i + c for the first and 200 + i + c for the
                  // second, so components from the other run would not match.
                  const float v = 100.0f * static_cast<float>(k + 1) + static_cast<float>(i + c);
                  return Ch{v, -v, 0, 50, 0, 0};
                })));
    cmd += " " + Quote(bin_.File("lumetra-convert")) + " --zizi --dump " + name + ".dump " + name +
           ".csv >" + name + ".out 2>&1 &";
  }
  cmd += " wait";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const std::string name = "rec" + std::to_string(k);
    EXPECT_EQ(ReadFileBytes(work_.File(name + ".out")), "");
    const auto lines = SplitLines(ReadFileBytes(work_.File(name + ".dump")), "\n");
    // A header line plus one line per record: 6 lines for the first run, 8 for the second.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(rows[k] + 1));
    for (std::size_t r = 1; r < lines.size(); ++r) {
      const auto f = SplitFields(lines[r]);
      ASSERT_GT(f.size(), 14u);
      // Because the script echoed odc.txt, field 13 must equal field 7 of the same record.
      EXPECT_EQ(f[13], f[7]) << "record " << r - 1 << ": OXHb-CF against OXHb-35";
    }
  }
  // Both run folders stay after their runs end; only a later run clears them.
  EXPECT_EQ(RunFolders(bin_.path()).size(), 2u);
}

TEST_F(ZiziConvertTest, AResultFileTakesNoZizi) {
  WithRealTool();
  const std::string result = work_.File("result.csv");
  // The first conversion, without --zizi, makes a result file; feeding that back with --zizi is a
  // usage error, status 2, and no run folder is made.
  ASSERT_EQ(Convert({"-o", result, work_.Write("rec.csv", Model3File(PlainRows(5, 2)))}).status, 0);
  const Outcome r = Convert({"--zizi", result});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(RunFolders(bin_.path()).empty());
}

}  // namespace
}  // namespace lumetra
