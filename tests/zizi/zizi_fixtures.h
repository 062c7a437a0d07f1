// Shared pieces of the ZIZI tests: stand-in separation tools written as shell scripts, a user
// that notes the busy cursor, and signals built from known components.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fixtures.h"
#include "zizi/zizi_ready.h"

namespace lumetra::zizitest {

using namespace cmdtest;

inline void MakeExecutable(const std::string& path) { ::chmod(path.c_str(), 0755); }

// A stand-in tool in `dir`: notes in `dir` its parameters, its working folder (the run's
// folder, where the exchange files lie), which files it found there and the odc.txt it was
// given, copies whatever the test put under "prepared/" into the working folder as its results,
// runs `extra` and exits with `code`.
inline std::string StandInTool(const TempDir& dir, int code, const std::string& extra = "") {
  const std::string script =
      "#!/bin/sh\n"
      "d=$(dirname \"$0\")\n"
      "echo \"$@\" > \"$d/seen-args.txt\"\n"
      "pwd > \"$d/seen-cwd.txt\"\n"
      "ls > \"$d/seen-files.txt\"\n"
      "cp odc.txt \"$d/seen-odc.txt\"\n"
      "cp \"$d\"/prepared/* ./ 2>/dev/null\n" +
      extra + "\nexit " + std::to_string(code) + "\n";
  const std::string path = dir.Write(kZiziToolFile, script);
  MakeExecutable(path);
  return path;
}

// The folders of ZIZI runs under `base`, by name.
inline std::vector<std::string> RunFolders(const std::string& base) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(base))
    if (e.path().filename().string().rfind("zizi-", 0) == 0) out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A result file the stand-in tool hands back.
inline void Prepare(const TempDir& dir, const std::string& name, const std::string& content) {
  std::filesystem::create_directories(dir.File("prepared"));
  dir.Write("prepared/" + name, content);
}

// Notes the busy cursor as the window would show it, and whether it showed the tool running;
// chooses Stop after `stop_after` looks at the running tool (never when negative).
class ZiziUi : public ScriptedUi {
 public:
  void SetBusy(bool b) override {
    busy = b;
    busy_calls.push_back(b);
  }
  void ShowToolRunning(bool running) override { tool_running_calls.push_back(running); }
  bool KeepToolRunning() override { return stop_after < 0 || ++polls < stop_after; }
  bool busy = false;
  std::vector<bool> busy_calls, tool_running_calls;
  int stop_after = -1;
  int polls = 0;
};

// The fixed ratio of the component stored as CF.
inline constexpr double kKf = -0.6;

// One channel made of two known components: a(t) in which DXHb follows OXHb with ratio kf,
// b(t) with ratio ks. The component shapes are sums of sines with whole numbers of periods
// over the recording and no frequency in common, so their sample correlation is zero and the
// least correlated split is the true one.
struct KnownChannel {
  double ks;
  std::vector<double> a, b;  // OXHb of each component
  double x(std::size_t i) const { return a[i] + b[i]; }
  double y(std::size_t i, double kf) const { return kf * a[i] + ks * b[i]; }
};

inline KnownChannel MakeKnownChannel(int n, double ks, int seed) {
  KnownChannel c{ks, {}, {}};
  const double pi = std::acos(-1.0);
  const int fa = 2 + seed % 3, fb = 7 + seed % 4;  // distinct frequencies, in periods per recording
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / n;
    c.a.push_back(0.8 * std::sin(2 * pi * fa * t) + 0.3 * std::cos(2 * pi * (fa + 11) * t));
    c.b.push_back(0.5 * std::sin(2 * pi * fb * t + 0.4) + 0.2 * std::sin(2 * pi * (fb + 13) * t));
  }
  return c;
}

}  // namespace lumetra::zizitest
