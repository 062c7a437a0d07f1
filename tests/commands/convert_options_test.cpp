// lumetra-convert's condition and output options, run as a user runs the command.
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>

#include "fixtures.h"
#include "support/run_program.h"

namespace lumetra {
namespace {

using namespace cmdtest;

// Each test gets its own TempDir. In writes an input file there and returns its path, and Saved
// reads a written file back split into lines.
class ConvertTest : public ::testing::Test {
 protected:
  Outcome Convert(const std::vector<std::string>& args) { return RunConvert(args); }
  std::string In(const std::string& name, const std::string& content) {
    return dir_.Write(name, content);
  }
  std::vector<std::string> Saved(const std::string& path) {
    return SplitLines(ReadFileBytes(path));
  }

  TempDir dir_;
};

// Channel 2: OXHb 0 0 10 0 0 0; channel 5: OXHb 2 4 6 8 10 12.
std::string ChannelTwo() {
  // Rows(6, 1, f) builds six records of one channel from f(record, channel). Only OXHb varies; the
  // fourth value is 50 in every record.
  return WearableFile(2, 100, Rows(6, 1, [](int i, int) {
                        return Ch{i == 2 ? 10.0f : 0.0f, 0, 0, 50};
                      }));
}
std::string ChannelFive() {
  return WearableFile(5, 100, Rows(6, 1, [](int i, int) {
                        return Ch{2.0f * static_cast<float>(i + 1), 0, 0, 50};
                      }));
}

// An index past the end yields a text naming that index instead of throwing, so a short line fails
// the comparison with a readable value.
std::string Field(const std::string& line, std::size_t i) {
  const auto f = SplitFields(line);
  return i < f.size() ? f[i] : "<no field " + std::to_string(i) + ">";
}

// Files of channels 2, 5 and 3 are merged into one comparison.
TEST_F(ConvertTest, AddMergesCompanionsInTheOrderGiven) {
  const std::string two = In("two.csv", ChannelTwo()), five = In("five.csv", ChannelFive()),
                    three = In("three.csv", WearableFile(3, 100, PlainRows(6, 1)));
  const std::string out = dir_.File("out.csv");
  // The companions are five then three, with options mixed in and INPUT last. The source named is
  // three.csv, the last one chosen, and FileCh is 3.
  const Outcome r = Convert({"--add", five, "--add", three, "--info", "-o", out, two});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("ChCount: 5\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("FileCh: 3\n"), std::string::npos) << r.out;
  const auto lines = Saved(out);
  // The source is the file chosen last, as in the window's dialog.
  EXPECT_EQ(lines[0], "SOURCE,three.csv,COMP,NORM,1,CH235");
  // Groups appear in channel order CH2, CH3, CH5, not in the order of the --add options. Each
  // group starts eight fields after the one before, the first at field 6.
  EXPECT_EQ(lines[4], ",,,,,,CH2,,,,,,,,CH3,,,,,,,,CH5");
  // Field 6 + 2 * 8 + 1 is OXHb of the third group, channel 5, whose first record holds 2.
  EXPECT_EQ(Field(lines[6], 6 + 2 * 8 + 1), " 2.0000");
}

// Names as users give them: blanks and characters outside ASCII, in the folder and the file.
TEST_F(ConvertTest, PathsWithBlanksAndNonAsciiCharacters) {
  // The folder's name has a blank and a non-ASCII letter, and it holds both inputs and both
  // outputs.
  const std::string folder = dir_.File("Messungen M\u00e4rz");
  std::filesystem::create_directory(folder);
  const std::string two = In("Messungen M\u00e4rz/Probe 1 \u2013 \u03a9.csv", ChannelTwo());
  const std::string five = In("Messungen M\u00e4rz/Probe 2 \u2013 \u03a9.csv", ChannelFive());
  const std::string out = folder + "/Ergebnis \u2013 \u03a9.csv";
  const std::string dump = folder + "/Dump \u00fc.csv";
  const Outcome r = Convert({"--add", five, "-o", out, "--dump", dump, two});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // A character outside ASCII is one "?" in the file, whatever its length in bytes.
  EXPECT_EQ(Saved(out)[0], "SOURCE,Probe 2 ? ?.csv,COMP,NORM,1,CH25");
  // The dump holds its header and the six records.
  EXPECT_EQ(SplitLines(ReadFileBytes(dump), "\n").size(), 7u);
}

// A companion the window would refuse fails the run: the result without its channel is not
// what was asked for.
TEST_F(ConvertTest, RefusedCompanionFailsTheRunAndWritesNothing) {
  // Each companion is refused for its own reason after a valid one has already been added. The run
  // exits 1 with exactly that message and writes neither the output nor the dump.
  const std::string two = In("two.csv", ChannelTwo());
  const std::string out = dir_.File("out.csv"), dump = dir_.File("dump.csv");
  const struct {
    std::string companion, err;
  } cases[] = {
      {In("again.csv", ChannelTwo()), "ERROR: Already loaded file.\n"},
      {In("slower.csv", WearableFile(5, 200, PlainRows(6, 1))),
       "ERROR: Data format error.\n"},  // another period
      {In("model.csv", Model1File(PlainRows(6, 4))),
       "ERROR: This menu can only be used for Kq70.\n"},
      {In("headers-only.csv", WearableFile(6, 100, {})),
       "lumetra-convert: " + dir_.File("headers-only.csv") + " holds no rows\n"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.companion);
    const Outcome r = Convert({"--add", In("five.csv", ChannelFive()), "--add", tc.companion, "-o",
                               out, "--dump", dump, two});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, tc.err);
    EXPECT_FALSE(Exists(out));
    EXPECT_FALSE(Exists(dump));
  }
}

// Width 5 centres the window on each record and shrinks it at the ends. Record 0 averages records
// 0 to 2, giving 10 / 3 = 3.3333. Record 1 averages records 0 to 3, giving 10 / 4 = 2.5. Record 5
// averages records 3 to 5, giving 0.
TEST_F(ConvertTest, AveSmoothsAndNamesTheWidth) {
  const std::string two = In("two.csv", ChannelTwo());
  const std::string out = dir_.File("out.csv");
  const Outcome r = Convert({"--ave", "5", "-o", out, two});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = Saved(out);
  EXPECT_EQ(lines[0], "SOURCE,two.csv,COMP,NORM,5,CH2");
  const char* expected[] = {" 3.3333", " 2.5000", " 2.0000", " 2.0000", " 2.5000", " 0.0000"};
  // Field 7 is OXHb of the only group.
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(Field(lines[6 + i], 7), expected[i]) << i;
}

TEST_F(ConvertTest, AverageAndDifferentialTakeTheChannelAverage) {
  const std::string two = In("two.csv", ChannelTwo()), five = In("five.csv", ChannelFive());
  const std::string out = dir_.File("out.csv");
  // INPUT comes first and the companion after it, yet the source is still the companion five.csv.
  // --average with --differential gives ADD and DIFF.
  const Outcome r = Convert({two, "--add", five, "--average", "--differential", "-o", out});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = Saved(out);
  EXPECT_EQ(lines[0], "SOURCE,five.csv,ADD,DIFF,1,CH25");
  EXPECT_EQ(lines[4], ",,,,,,ADD");
  // Averages 1 2 8 4 5 6, their differences 1 6 -4 1 1 and 0.
  const char* expected[] = {" 1.0000", " 6.0000", "-4.0000", " 1.0000", " 1.0000", " 0.0000"};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(Field(lines[6 + i], 7), expected[i]) << i;
    // The averaged result holds one group of eight fields after the six leading ones.
    EXPECT_EQ(SplitFields(lines[6 + i]).size(), 14u) << i;
  }
}

TEST_F(ConvertTest, ChannelsTickExactlyTheNamedBoxesAfterTheAdds) {
  const std::string two = In("two.csv", ChannelTwo()), five = In("five.csv", ChannelFive());
  const std::string out = dir_.File("out.csv");
  // --channels given before --add still decides the ticks: only channel 5 is used, so the average
  // for record 0 is channel 5's value of 2.
  Outcome r = Convert({"--channels", "5", "--average", "-o", out, "--add", five, two});
  ASSERT_EQ(r.status, 0) << r.err;
  auto lines = Saved(out);
  EXPECT_EQ(lines[0], "SOURCE,five.csv,ADD,NORM,1,CH5");
  EXPECT_EQ(Field(lines[6], 7), " 2.0000");

  const std::string model = In("m1.csv", Model1File(PlainRows(2, 4)));
  // --force is needed from here on because out.csv already exists.
  r = Convert({"--channels", "1,3", "--average", "--force", "-o", out, model});
  ASSERT_EQ(r.status, 0) << r.err;
  lines = Saved(out);
  EXPECT_EQ(lines[0], "SOURCE,m1.csv,ADD,NORM,1,CH13");
  EXPECT_EQ(Field(lines[6], 7), " 1.2500");  // channels 1 and 3 of row 0: 1 and 1.5
  // Comparison lists every channel of a model file, ticked or not.
  r = Convert({"--channels", "2", "--force", "-o", out, model});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Saved(out)[0], "SOURCE,m1.csv,COMP,NORM,1,CH1234");
}

// input names the prepared file to append: model, wearable3, or any other value, such as none, for
// no INPUT at all.
struct UsageCase {
  const char* name;
  std::vector<std::string> args;  // INPUT appended
  std::string input;              // "model" or "wearable3"
};

TEST_F(ConvertTest, UsageErrorsExitWithTwoAndWriteNothing) {
  const std::string model = In("m1.csv", Model1File(PlainRows(2, 4)));
  const std::string wear3 = In("w3.csv", WearableFile(3, 100, PlainRows(2, 1)));
  const std::string companion = In("c.csv", ChannelFive());
  const std::vector<UsageCase> cases = {
      {"--add on a model file", {"--add", companion}, "model"},
      {"--ave 2", {"--ave", "2"}, "model"},
      {"--ave 0", {"--ave", "0"}, "model"},
      {"--ave 13", {"--ave", "13"}, "model"},
      {"--ave x", {"--ave", "x"}, "model"},
      {"--ave without a value", {"--ave"}, "none"},
      {"--channels of a hidden box", {"--channels", "5"}, "model"},
      {"--channels of a disabled box", {"--channels", "1"}, "wearable3"},
      {"--channels 0", {"--channels", "0"}, "model"},
      {"--channels 9", {"--channels", "9"}, "model"},
      {"--channels 1,,2", {"--channels", "1,,2"}, "model"},
      {"--channels a", {"--channels", "a"}, "model"},
      {"an unknown option", {"--sideways"}, "model"},
      {"no INPUT", {}, "none"},
      // Options without a value refuse one rather than ignore it.
      {"--force=no", {"--force=no"}, "model"},
      {"--average=false", {"--average=false"}, "model"},
      {"--differential=0", {"--differential=0"}, "model"},
      {"--zizi=off", {"--zizi=off"}, "model"},
      {"--info=", {"--info="}, "model"},
      {"--help=me", {"--help=me"}, "model"},
      {"--=", {"--=", "x"}, "model"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    const std::string out = dir_.File("out.csv");
    std::vector<std::string> args = tc.args;
    // Every case names an output first, so the check below also proves that a usage error writes
    // nothing.
    args.insert(args.begin(), {"-o", out});
    if (tc.input == "model") args.push_back(model);
    if (tc.input == "wearable3") args.push_back(wear3);
    const Outcome r = Convert(args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err, "");
    EXPECT_FALSE(Exists(out));
  }
}

// An existing output fails the run unless --force is given; with --force it is replaced.
TEST_F(ConvertTest, ExistingOutputNeedsForce) {
  const std::string two = In("two.csv", ChannelTwo());
  const std::string out = dir_.Write("taken.csv", "keep me\r\n");
  Outcome r = Convert({"-o", out, two});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("ERROR: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(out), std::string::npos) << r.err;
  // The failure fits on one line of the standard error.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(ReadFileBytes(out), "keep me\r\n");

  r = Convert({"--output", out, "--force", two});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Saved(out)[0], "SOURCE,two.csv,COMP,NORM,1,CH2");
  // Replacing leaves no extra or temporary file beside the two.
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"taken.csv", "two.csv"}));
}

// The window's message, then which file and why.
TEST_F(ConvertTest, OutputThatCannotBeCreatedNamesTheFileAndTheReason) {
  const std::string out = dir_.File("no/such/folder/out.csv");
  const Outcome r = Convert({"-o", out, In("two.csv", ChannelTwo())});
  EXPECT_EQ(r.status, 1);
  // The text after the path is the system's reason for the failed create.
  EXPECT_EQ(r.err, "ERROR: Unable to create file. " + out + ": No such file or directory\n");
}

// Without --force nothing that stands at an output's path is replaced: a file, the recording
// itself, a device, a dangling link (whose target would be created elsewhere).
TEST_F(ConvertTest, OutputsNeverReplaceAnythingWithoutForce) {
  // Each target must stay as it is: an unrelated file, the INPUT itself, a link to a file that
  // does not exist yet, and a device.
  const std::string two = In("two.csv", ChannelTwo());
  const std::string original = ReadFileBytes(two);
  const std::string dangling = dir_.File("dangling.csv");
  std::filesystem::create_directory(dir_.File("elsewhere"));
  // The link's target is relative, so it resolves inside dir_/elsewhere.
  ASSERT_EQ(symlink("elsewhere/made.csv", dangling.c_str()), 0);
  const std::string taken = In("taken.csv", "keep me\r\n");
  for (const char* option : {"-o", "--dump"}) {
    for (const std::string& target : {taken, two, dangling, std::string("/dev/null")}) {
      SCOPED_TRACE(option + (" " + target));
      const Outcome r = Convert({option, target, two});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "ERROR: The file " + target + " exists; use --force to replace it.\n");
    }
  }
  EXPECT_EQ(ReadFileBytes(taken), "keep me\r\n");
  EXPECT_EQ(ReadFileBytes(two), original);
  // Nothing was created through the dangling link.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.File("elsewhere")));
  EXPECT_EQ(dir_.Entries(),
            (std::vector<std::string>{"dangling.csv", "elsewhere", "taken.csv", "two.csv"}));

  // An output that is taken stops the run before any other is written.
  const Outcome r = Convert({"--dump", dir_.File("dump.csv"), "-o", taken, two});
  // The run exits 1 without creating dump.csv, even though --dump came first.
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(Exists(dir_.File("dump.csv")));

  // --force replaces, through the link too.
  EXPECT_EQ(Convert({"--dump", taken, "--force", two}).status, 0);
  // The dump's header has replaced the old content.
  EXPECT_EQ(ReadFileBytes(taken).rfind("index,time,seq,", 0), 0u);
  EXPECT_EQ(Convert({"-o", dangling, "--force", two}).status, 0);
  EXPECT_EQ(Saved(dir_.File("elsewhere/made.csv"))[0], "SOURCE,two.csv,COMP,NORM,1,CH2");
}

TEST_F(ConvertTest, FailedLoadDoesNothingFurther) {
  // The first data row one field short.
  const std::string bad =
      In("bad.csv", WearableFile(2, 100, {}) + "x,0:00:00,1,0,0,0,0,0,0,0,0,0,0\r\n");
  const std::string out = dir_.File("out.csv"), dump = dir_.File("dump.csv");
  const Outcome r = Convert({"--info", "--dump", dump, "-o", out, bad});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ERROR: Data format error.\n");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(Exists(out));
  EXPECT_FALSE(Exists(dump));
}

// --- Processing-result INPUT ---------------------------------------------------------------

TEST_F(ConvertTest, ResultFileIsReadOnly) {
  const std::string result = dir_.File("result.csv");
  // A model 1 run with --ave 3 makes the result file the rest of the test reads. Width 3 comes
  // back as ave=1, and comparison as dispmode=0.
  ASSERT_EQ(Convert({"--ave", "3", "-o", result, In("m1.csv", Model1File(PlainRows(5, 4)))}).status,
            0);

  Outcome r = Convert({"--info", "--dump", dir_.File("dump.csv"), result});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("IsProcFile: 1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Condition: source=m1.csv dispmode=0 mode=0 ave=1 ch=1234\n"),
            std::string::npos)
      << r.out;

  const std::string companion = In("c.csv", ChannelFive());
  // Every change that would alter or save the result exits with 2, and -o never creates again.csv.
  const std::vector<std::vector<std::string>> changes = {
      {"--ave", "3"},      {"--average"},        {"--differential"},
      {"--channels", "1"}, {"--add", companion}, {"-o", dir_.File("again.csv")}};
  for (const auto& change : changes) {
    std::vector<std::string> args = change;
    args.push_back(result);
    r = Convert(args);
    EXPECT_EQ(r.status, 2) << change[0];
    EXPECT_FALSE(Exists(dir_.File("again.csv")));
  }
}

TEST_F(ConvertTest, SavedValuesAndConditionsComeBackThroughDump) {
  // Twelve records of four channels with differing values. The seventh value of Ch sets the error
  // mark on each record whose index plus channel is a multiple of 5.
  auto rows = Rows(12, 4, [](int i, int c) {
    const float x = static_cast<float>(i * 7 + c * 3) / 9.0f - 2.0f;
    return Ch{x, -x / 3, x * x, 40.0f + x, x / 7, 0.1f * x, (i + c) % 5 == 0};
  });
  const std::string in = In("in.csv", Model1File(rows));
  const std::string result = dir_.File("result.csv"), dump = dir_.File("dump.csv");
  ASSERT_EQ(Convert({"--ave", "7", "--differential", "-o", result, in}).status, 0);
  const Outcome r = Convert({"--info", "--dump", dump, result});
  ASSERT_EQ(r.status, 0) << r.err;
  // --ave 7 comes back as ave=3 and --differential as mode=1.
  EXPECT_NE(r.out.find("Condition: source=in.csv dispmode=0 mode=1 ave=3 ch=1234\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("DataCount: 12\n"), std::string::npos) << r.out;

  const auto saved = Saved(result);
  const auto dumped = SplitLines(ReadFileBytes(dump), "\n");
  // The dump holds its header plus the twelve records, split on LF alone.
  ASSERT_EQ(dumped.size(), 13u);
  ASSERT_EQ(SplitFields(dumped[0]).size(), 303u);
  // The dump of a saved text column must equal that text read as a float, divided by its scale and
  // printed with nine significant digits.
  auto g9 = [](const std::string& text, float scale) {
    return Printf("%.9g", static_cast<double>(std::strtof(text.c_str(), nullptr) / scale));
  };
  for (std::size_t i = 0; i < 12; ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    const auto s = SplitFields(saved[6 + i]);
    const auto d = SplitFields(dumped[1 + i]);
    ASSERT_EQ(d.size(), 303u);
    EXPECT_EQ(d[2], s[1]);  // seq
    for (std::size_t c = 0; c < 4; ++c) {
      // In the saved file, channel c's group starts at field 6 + 8c with its error field. In the
      // dump, channel c's raw block starts at 6 + 11c, its smoothed block is block 9 + c and its
      // differential block is 18 + c. For c = 1 these are fields 14, 17, 116 and 215.
      const std::size_t b = 6 + 8 * c;
      const std::size_t smooth = 6 + (9 + c) * 11, diff = 6 + (18 + c) * 11, raw = 6 + c * 11;
      EXPECT_EQ(d[raw], s[b].empty() ? "0" : "1") << "error flag of channel " << c + 1;
      // Saved columns 1 to 4 and 6 to 7 of a group become series 0 to 5, with the fourth divided
      // by 100.
      const std::pair<std::size_t, float> columns[] = {{b + 1, 1},   {b + 2, 1}, {b + 3, 1},
                                                       {b + 4, 100}, {b + 6, 1}, {b + 7, 1}};
      for (std::size_t k = 0; k < 6; ++k) {
        const std::string expected = g9(s[columns[k].first], columns[k].second);
        EXPECT_EQ(d[smooth + 1 + k], expected) << "channel " << c + 1 << " series " << k;
        // Both processed blocks carry the saved values, while the raw block's values stay 0; only
        // the raw block's flag follows the saved error field.
        EXPECT_EQ(d[diff + 1 + k], expected) << "channel " << c + 1 << " series " << k;
        EXPECT_EQ(d[raw + 1 + k], "0");
      }
    }
  }
}

// A column header line whose twelfth field is shorter than four characters is an ordinary
// line: it names no ZIZI components, and the file loads.
TEST_F(ConvertTest, ResultFileWithAShortTwelfthTitleLoads) {
  const std::string result =
      In("short.csv",
         Lines({"SOURCE,w.csv,COMP,NORM,1,CH2", "S/N,Kq70,RATE,100", "START 2021/03/04 05:06:07",
                "END   2021/03/04 05:06:09", ",,,,,,CH2", "TIME,SEQ,x,y,z,EVENT,E,1,2,3,4,E,5,6",
                "00:00:00,1, 0.00, 0.00, 0.00,,, 1.0000, 1.0000, 1.0000, 50.00,, 1.0000, 1.0000"}));
  // The twelfth title here is a bare E, while in a full result file it is ERROR.
  const Outcome r = Convert({"--info", result});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("DataCount: 1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ZiziApplied: 0\n"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace lumetra
