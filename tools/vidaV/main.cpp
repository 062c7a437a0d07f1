// vidaV.exe: the ZIZI separation tool.
//
//   vidaV.exe odc.txt N odcs.txt odcf.txt ks.txt
//
// Reads N channels' OXHb and DXHb per row from odc.txt, writes the component stored as CS to
// the third file, the one stored as CF to the fourth and each channel's Ks to the fifth.
// File names are taken as given: bare names lie in the working folder, which the viewer makes
// a folder of the run's own.
// Exit code 0 on success; otherwise 2 for a wrong command line, 3 for a missing input, 4 for
// a malformed one and 5 when a result cannot be written, with one line on standard error.
#include <cstdio>
#include <string>
#include <vector>

#include "exchange_files.h"
#include "separation.h"

namespace vidav {
namespace {

constexpr int kMaxChannels = 8;

struct Arguments {
  std::string input, cs, cf, ks;
  std::string input_name;
  int channels = 0;
};

bool ParseArguments(int argc, char** argv, Arguments& a, Failure& failure) {
  if (argc != 6) {
    failure = {kUsage, "usage: vidaV.exe odc.txt N odcs.txt odcf.txt ks.txt"};
    return false;
  }
  const std::string n = argv[2];
  if (n.size() != 1 || n[0] < '1' || n[0] > '0' + kMaxChannels) {
    failure = {kUsage, "the channel count must be 1 to 8, not \"" + n + "\""};
    return false;
  }
  a.channels = n[0] - '0';
  a.input_name = argv[1];
  a.input = argv[1];
  a.cs = argv[3];
  a.cf = argv[4];
  a.ks = argv[5];
  return true;
}

void RemoveResults(const Arguments& a) {
  for (const std::string* p : {&a.cf, &a.cs, &a.ks}) std::remove(p->c_str());
}

bool Run(const Arguments& a, Failure& failure) {
  const int n = a.channels;
  std::vector<ChannelMoments> moments(static_cast<std::size_t>(n));
  // Two passes over the input: the moments first, then the components; the recording is
  // never held in memory.
  if (!ForEachRow(
          a.input, a.input_name, 2 * n,
          [&](const double* v) {
            for (int i = 0; i < n; ++i)
              moments[static_cast<std::size_t>(i)].Add(v[2 * i], v[2 * i + 1]);
          },
          failure))
    return false;
  std::vector<double> ks(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    ks[static_cast<std::size_t>(i)] = moments[static_cast<std::size_t>(i)].EstimateKs();

  OutputFile cf(a.cf), cs(a.cs), ks_file(a.ks);
  for (OutputFile* f : {&cf, &cs, &ks_file})
    if (!f->Open()) {
      failure = {kOutputFailed, "cannot create " + f->path()};
      RemoveResults(a);
      return false;
    }
  std::string cf_text, cs_text;
  std::vector<double> cf_row(static_cast<std::size_t>(2 * n)), cs_row(cf_row.size());
  if (!ForEachRow(
          a.input, a.input_name, 2 * n,
          [&](const double* v) {
            for (int i = 0; i < n; ++i) {
              const Components c =
                  Separate(v[2 * i], v[2 * i + 1], ks[static_cast<std::size_t>(i)]);
              cf_row[static_cast<std::size_t>(2 * i)] = c.ox_cf;
              cf_row[static_cast<std::size_t>(2 * i + 1)] = c.dx_cf;
              cs_row[static_cast<std::size_t>(2 * i)] = c.ox_cs;
              cs_row[static_cast<std::size_t>(2 * i + 1)] = c.dx_cs;
            }
            AppendLine(cf_text, cf_row.data(), 2 * n);
            AppendLine(cs_text, cs_row.data(), 2 * n);
            if (cf_text.size() > (1u << 20)) {
              cf.Write(cf_text);
              cs.Write(cs_text);
              cf_text.clear();
              cs_text.clear();
            }
          },
          failure)) {
    RemoveResults(a);  // half-written results must not pass for a run's
    return false;
  }
  cf.Write(cf_text);
  cs.Write(cs_text);
  std::string ks_text;
  AppendLine(ks_text, ks.data(), n);
  ks_file.Write(ks_text);
  for (OutputFile* f : {&cf, &cs, &ks_file})
    if (!f->Close()) {
      failure = {kOutputFailed, "cannot write " + f->path()};
      RemoveResults(a);
      return false;
    }
  return true;
}

}  // namespace
}  // namespace vidav

int main(int argc, char** argv) {
  vidav::Arguments args;
  vidav::Failure failure{vidav::kOk, ""};
  if (!vidav::ParseArguments(argc, argv, args, failure) || !vidav::Run(args, failure)) {
    std::fprintf(stderr, "vidaV: %s\n", failure.message.c_str());
    return failure.code;
  }
  return vidav::kOk;
}
