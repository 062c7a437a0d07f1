// The separation tool: Ks and the components recovered from signals built from known ones,
// the least-correlated choice on signals that were not, and the tool run as the program runs
// it, with good and bad input.
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "separation.h"
#include "zizi_fixtures.h"

namespace lumetra {
namespace {

using namespace zizitest;

// The fixtures build their signals with zizitest::kKf, so a difference from vidav::kKf stops the
// build instead of failing every recovery check below by a constant factor.
static_assert(zizitest::kKf == vidav::kKf);

// Pearson correlation of two series of the same length, from their means and the centred sums of
// squares and products; p must not be empty and q must be at least as long.
double Correlation(const std::vector<double>& p, const std::vector<double>& q) {
  const double n = static_cast<double>(p.size());
  double mp = 0, mq = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    mp += p[i] / n;
    mq += q[i] / n;
  }
  double spp = 0, sqq = 0, spq = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    spp += (p[i] - mp) * (p[i] - mp);
    sqq += (q[i] - mq) * (q[i] - mq);
    spq += (p[i] - mp) * (q[i] - mq);
  }
  return spq / std::sqrt(spp * sqq);
}

// |corr| of the two OXHb components that Ks `ks` gives.
double ComponentCorrelation(const std::vector<double>& x, const std::vector<double>& y, double ks) {
  // Splits each sample with the given Ks and correlates only the two OXHb parts; the absolute
  // value makes a strong negative correlation count as much as a positive one.
  std::vector<double> a, b;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const vidav::Components c = vidav::Separate(x[i], y[i], ks);
    a.push_back(c.ox_cf);
    b.push_back(c.ox_cs);
  }
  return std::fabs(Correlation(a, b));
}

// Every sample pair goes into one ChannelMoments accumulator before EstimateKs is asked once.
double Estimate(const std::vector<double>& x, const std::vector<double>& y) {
  vidav::ChannelMoments m;
  for (std::size_t i = 0; i < x.size(); ++i) m.Add(x[i], y[i]);
  return m.EstimateKs();
}

// --- The separation --------------------------------------------------------------------------

TEST(VidavSeparation, RecoversKsAndTheComponentsOfKnownSignals) {
  // The third argument of MakeKnownChannel is ks*10 truncated, so 0, 3, 10, 25 and 49 for these
  // cases.
  for (double ks : {0.05, 0.3, 1.0, 2.5, 4.99}) {
    SCOPED_TRACE(ks);
    const KnownChannel k = MakeKnownChannel(20000, ks, static_cast<int>(ks * 10));
    std::vector<double> x, y;
    for (std::size_t i = 0; i < k.a.size(); ++i) {
      // An offset on each signal, as real recordings have: Ks depends on the shapes only.
      x.push_back(k.x(i) + 3.0);
      y.push_back(k.y(i, kKf) - 1.0);
    }
    const double est = Estimate(x, y);
    EXPECT_NEAR(est, ks, 1e-9);
    double worst = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      // The offsets are taken off again before Separate, and comparing with k.a and k.b checks
      // dx_cf = kKf·a and dx_cs = Ks·b as well as the OXHb parts.
      const vidav::Components c = vidav::Separate(x[i] - 3.0, y[i] + 1.0, est);
      worst = std::max({worst, std::fabs(c.ox_cf - k.a[i]), std::fabs(c.ox_cs - k.b[i]),
                        std::fabs(c.dx_cf - kKf * k.a[i]), std::fabs(c.dx_cs - ks * k.b[i])});
    }
    // The signals are exact mixtures, so only rounding may remain.
    EXPECT_LT(worst, 1e-9);
  }
}

// Independent random components are only nearly uncorrelated in a finite sample: Ks comes
// close, not exact.
TEST(VidavSeparation, RecoversKsOfNoisyComponentsClosely) {
  // The fixed seed gives the same sample, and so the same printed estimate, on every run.
  std::mt19937 rng(11);
  std::normal_distribution<double> noise(0.0, 1.0);
  for (double ks : {0.4, 1.7, 3.3}) {
    SCOPED_TRACE(ks);
    std::vector<double> x, y;
    double walk = 0;
    for (int i = 0; i < 36000; ++i) {
      walk = 0.95 * walk + noise(rng) * 0.1;  // slow, like a haemodynamic signal
      // b is drawn independently of the walk, so x and y mix a slow component with ratio kKf and a
      // fast one with ratio ks.
      const double b = 0.3 * noise(rng);
      x.push_back(walk + b);
      y.push_back(kKf * walk + ks * b);
    }
    const double est = Estimate(x, y);
    std::printf("Ks %.4f of random components recovered as %.4f\n", ks, est);
    // A 3% relative tolerance: for ks 0.4 the estimate must lie in 0.388 to 0.412.
    EXPECT_NEAR(est, ks, 0.03 * ks);
  }
}

// On signals that are no such mixture, the chosen Ks still leaves the components less
// correlated than any other value of (0, 5] does.
TEST(VidavSeparation, TakesTheLeastCorrelatedKsOfTheInterval) {
  struct Case {
    const char* name;
    double mix;  // how much of x goes into y
    double spread;
  };
  // The couplings range over negative, small, large and zero, with little or much independent
  // noise added to y.
  const std::vector<Case> cases = {
      {"negatively coupled", -1.5, 0.2}, {"weakly coupled", 0.3, 1.0},
      {"strongly positive", 8.0, 0.1},   {"nearly CF", -0.59, 0.01},
      {"independent", 0.0, 1.0},
  };
  std::mt19937 rng(5);
  std::normal_distribution<double> noise(0.0, 1.0);
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    std::vector<double> x, y;
    for (int i = 0; i < 5000; ++i) {
      x.push_back(noise(rng));
      y.push_back(tc.mix * x.back() + tc.spread * noise(rng));
    }
    const double est = Estimate(x, y);
    // Whatever the data, Ks must lie in (0, 5].
    EXPECT_GT(est, 0.0);
    EXPECT_LE(est, 5.0);
    const double at_est = ComponentCorrelation(x, y, est);
    // A scan of 2000 values in steps of 0.0025 covers 0.0025 to 5.0; the estimate must leave the
    // components no more correlated than the best grid point, within 1e-9.
    double best = 1e9;
    for (int i = 1; i <= 2000; ++i) best = std::min(best, ComponentCorrelation(x, y, i * 0.0025));
    EXPECT_LE(at_est, best + 1e-9) << "Ks " << est;
  }
}

// Three inputs with no second shape: constant pairs, pairs exactly on the kKf line, and a single
// sample; == demands the fixed value exactly, not an approximation of it.
TEST(VidavSeparation, SignalsWithoutASecondShapeTakeAFixedKs) {
  vidav::ChannelMoments flat, pure_cf, one_row;
  for (int i = 0; i < 100; ++i) {
    flat.Add(0.5, -0.25);
    pure_cf.Add(i * 0.01, kKf * i * 0.01);
  }
  one_row.Add(1, 2);
  EXPECT_EQ(flat.EstimateKs(), vidav::kKsUndetermined);
  EXPECT_EQ(pure_cf.EstimateKs(), vidav::kKsUndetermined);
  EXPECT_EQ(one_row.EstimateKs(), vidav::kKsUndetermined);
  // A pure CS component is the other extreme: its ratio is Ks itself.
  vidav::ChannelMoments pure_cs;
  // y is exactly 2.25·x, so the only shape present has ratio 2.25 and must be taken as the CS one.
  for (int i = 0; i < 100; ++i) pure_cs.Add(std::sin(i * 0.1), 2.25 * std::sin(i * 0.1));
  EXPECT_NEAR(pure_cs.EstimateKs(), 2.25, 1e-12);
}

// --- The tool as the program runs it ----------------------------------------------------------

struct ToolRun {
  int status = -1;
  std::string err;
};

class VidavToolTest : public ::testing::Test {
 protected:
  // Starts the tool in the test's folder, as the program starts it in the run's folder; the
  // tool itself lies elsewhere.
  ToolRun Start(const std::string& args) {
    // The arguments are spliced in unquoted, so a test passes several words in one string; only
    // the folder, the tool path and the error capture are quoted, and standard output is not
    // redirected.
    const std::string cmd = "cd '" + dir_.path() + "' && '" VIDAV_EXE "' " + args + " 2>'" +
                            dir_.File("stderr.txt") + "'";
    const int rc = std::system(cmd.c_str());
    ToolRun r;
    // -1 covers both a failure of system itself and a tool that did not exit normally.
    r.status = (rc != -1 && WIFEXITED(rc)) ? WEXITSTATUS(rc) : -1;
    r.err = ReadBytes(dir_.File("stderr.txt"));
    std::remove(dir_.File("stderr.txt").c_str());
    return r;
  }
  // Reads a space-separated output file into rows of numbers, checking each field for exactly four
  // decimals.
  std::vector<std::vector<double>> Numbers(const char* name) {
    std::vector<std::vector<double>> rows;
    for (const std::string& line : SplitLines(ReadBytes(dir_.File(name)))) {
      std::vector<double> row;
      std::size_t at = 0;
      while (at < line.size()) {
        // Taking the minimum with the line length turns a missing space into the line end, so the
        // last field is read too and at then passes the end.
        const std::size_t sp = std::min(line.find(' ', at), line.size());
        const std::string f = line.substr(at, sp - at);
        // For 12.3456 this is 7 - 2 = 5.
        EXPECT_EQ(f.size() - f.find('.'), 5u) << "four decimals: " << f;
        row.push_back(std::stod(f));
        at = sp + 1;
      }
      rows.push_back(row);
    }
    return rows;
  }
  TempDir dir_;
};

TEST_F(VidavToolTest, SeparatesEveryChannelOfTheExchangeFile) {
  const double truth[] = {0.45, 1.8, 4.2};
  const int n = 3000;
  std::vector<KnownChannel> ch;
  for (int c = 0; c < 3; ++c) ch.push_back(MakeKnownChannel(n, truth[c], c));
  std::string odc;
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < 3; ++c) {
      const auto& k = ch[static_cast<std::size_t>(c)];
      char b[64];
      // Each row holds x and y of the three channels side by side with four decimals and a CRLF
      // end; unlike the 1e-9 of the in-memory test, the tolerances below must absorb this
      // rounding.
      std::snprintf(b, sizeof b, "%s%.4f %.4f", c ? " " : "", k.x(static_cast<std::size_t>(i)),
                    k.y(static_cast<std::size_t>(i), kKf));
      odc += b;
    }
    odc += "\r\n";
  }
  dir_.Write("odc.txt", odc);

  // Input file, channel count, then the CS, CF and Ks output names.
  const ToolRun r = Start("odc.txt 3 odcs.txt odcf.txt ks.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // One line with one Ks per channel.
  const auto ks = Numbers("ks.txt");
  ASSERT_EQ(ks.size(), 1u);
  ASSERT_EQ(ks[0].size(), 3u);
  for (int c = 0; c < 3; ++c) {
    std::printf("channel %d: Ks %.4f recovered as %.4f\n", c + 1, truth[c],
                ks[0][static_cast<std::size_t>(c)]);
    EXPECT_NEAR(ks[0][static_cast<std::size_t>(c)], truth[c], 2e-3 * truth[c]);
  }
  const auto cf = Numbers("odcf.txt"), cs = Numbers("odcs.txt");
  ASSERT_EQ(cf.size(), static_cast<std::size_t>(n));
  ASSERT_EQ(cs.size(), static_cast<std::size_t>(n));
  double worst = 0;
  for (std::size_t i = 0; i < cf.size(); ++i) {
    // Channel c fills columns 2c and 2c+1, compared with a and kKf·a in the CF file and with b and
    // the true Ks·b in the CS file.
    ASSERT_EQ(cf[i].size(), 6u) << i;
    ASSERT_EQ(cs[i].size(), 6u) << i;
    for (std::size_t c = 0; c < 3; ++c) {
      const KnownChannel& k = ch[c];
      worst = std::max(
          {worst, std::fabs(cf[i][2 * c] - k.a[i]), std::fabs(cf[i][2 * c + 1] - kKf * k.a[i]),
           std::fabs(cs[i][2 * c] - k.b[i]), std::fabs(cs[i][2 * c + 1] - k.ks * k.b[i])});
    }
  }
  std::printf("largest component error %.5f (signals of about 1)\n", worst);
  EXPECT_LT(worst, 2e-3);
}

struct BadRun {
  const char* name;
  std::string odc;  // empty: no odc.txt
  std::string args;
  int status;
  std::string says;  // part of the line on standard error
};

// Each bad input must end with its exit code, one standard error line starting with "vidaV: " that
// names the fault, and none of the three output files.
TEST_F(VidavToolTest, BadInputEndsWithACodeAndOneLine) {
  const std::string good = "1.0000 2.0000\r\n3.0000 4.5000\r\n";
  const std::string std_args = "odc.txt 1 odcs.txt odcf.txt ks.txt";
  // The codes group the faults: 2 for the command line, 3 for an input that cannot be found, 4 for
  // its content, whose line numbers count from 1.
  const std::vector<BadRun> cases = {
      {"too few parameters", good, "odc.txt 1 odcs.txt odcf.txt", 2, "usage"},
      {"no channels", good, "odc.txt 0 odcs.txt odcf.txt ks.txt", 2, "\"0\""},
      {"nine channels", good, "odc.txt 9 odcs.txt odcf.txt ks.txt", 2, "\"9\""},
      {"a channel count that is no number", good, "odc.txt x odcs.txt odcf.txt ks.txt", 2, "\"x\""},
      {"no odc.txt", "", std_args, 3, "odc.txt"},
      {"no rows", "\r\n", std_args, 4, "odc.txt line 1"},
      {"three numbers", good + "1.0 2.0 3.0\r\n", std_args, 4, "odc.txt line 3"},
      {"one number", "1.0\r\n" + good, std_args, 4, "odc.txt line 1"},
      {"not a number", good + "1.0 abc\r\n", std_args, 4, "\"abc\""},
      {"a comma for the decimal point", "1,5 2\r\n", std_args, 4, "\"1,5\""},
      {"not finite", "inf 2\r\n", std_args, 4, "\"inf\""},
      {"empty file", "\x01", std_args, 4, "odc.txt"},
  };
  for (const BadRun& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Removing the previous case's input lets the "no odc.txt" case really find none.
    std::remove(dir_.File("odc.txt").c_str());
    // An empty odc means no file, so the empty-file case is marked with \x01 and written as zero
    // bytes.
    if (!tc.odc.empty()) dir_.Write("odc.txt", tc.odc == "\x01" ? "" : tc.odc);
    const ToolRun r = Start(tc.args);
    EXPECT_EQ(r.status, tc.status) << r.err;
    EXPECT_EQ(r.err.rfind("vidaV: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(tc.says), std::string::npos) << r.err;
    // access fails when the file is absent, so each check passes only if the tool left that output
    // uncreated or removed it.
    for (const char* out : {"odcf.txt", "odcs.txt", "ks.txt"})
      EXPECT_NE(access(dir_.File(out).c_str(), F_OK), 0) << out << " left behind";
  }
}

}  // namespace
}  // namespace lumetra
