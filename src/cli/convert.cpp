/*
 * Runs the command-line converter. It parses the arguments into Options, then opens the input with
 * a console user interface through the same commands the window uses. It applies the requested
 * display choices and optional ZIZI processing to the shared store, then writes outputs in a fixed
 * order: --info, --dump, -o, --snirf, --bids. Usage errors return kExitUsage with a hint on
 * standard error, while failures to open, process or write return kExitFailed. The first failing
 * step ends the run, and outputs written before it stay in place.
 */
#include "cli/convert.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "cli/report.h"
#include "export/replace_file.h"
#include "export/save.h"
#include "ingest/open_add.h"
#include "ingest/open_command.h"
#include "interop/bids.h"
#include "interop/snirf.h"
#include "places/places.h"
#include "places/version.h"
#include "processing/handlers.h"
#include "processing/signals.h"
#include "store/console_ui.h"
#include "store/controls.h"
#include "store/store.h"
#include "store/user_interface.h"
#include "zizi/zizi_command.h"
#include "zizi/zizi_ready.h"

namespace lumetra {

namespace {

constexpr const char* kUsage =
    "Usage: lumetra-convert [OPTIONS] INPUT\n"
    "  --add FILE          Open Add of a companion wearable file (repeatable)\n"
    "  --ave N             moving average points: 1, 3, 5, 7, 9 or 11 (default 1)\n"
    "  --average           display mode \"Average\" (default \"Comparison\")\n"
    "  --differential      data mode \"Differential\" (default \"Normal\")\n"
    "  --channels LIST     comma-separated channel numbers (1-8) to tick\n"
    "  --zizi              run ZIZI processing (the separation tool vidaV.exe and\n"
    "                      a PATH entry containing MATLAB are needed)\n"
    "  --zizi-timeout SECONDS  stop the separation tool after SECONDS and fail the run\n"
    "                      (default: wait as long as it runs)\n"
    "  -o, --output FILE   save the processing-result file\n"
    "  --force             allow -o, --dump, --snirf and --bids to replace\n"
    "                      existing files\n"
    "  --snirf FILE        export what -o would save as a SNIRF 1.1 file\n"
    "  --bids DIR          add the recording to the BIDS dataset in DIR (needs --subject, --task)\n"
    "  --subject S         the subject: SubjectID of --snirf (default unknown), sub-S of --bids\n"
    "  --task T            the BIDS task label\n"
    "  --session X         the BIDS session label (optional)\n"
    "  --run N             the BIDS run number (optional)\n"
    "  --info              print the recording header\n"
    "  --dump FILE         write every record of the store as CSV (- for standard output)\n"
    "  -h, --help          show this help\n"
    "  --version           show the version\n";

constexpr const char* kCannotWriteStdout = "lumetra-convert: cannot write the standard output\n";

// A positive number of seconds.
std::optional<double> ParseSeconds(const std::string& v) {
  double s = 0;
  // Fixed notation only: 2.5 and 30 pass but 1e3 does not, and the whole string must be consumed,
  // so 5s fails. Values that are not finite, and values of 0 or below, are refused.
  const auto [end, ec] =
      std::from_chars(v.data(), v.data() + v.size(), s, std::chars_format::fixed);
  if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(s) || s <= 0)
    return std::nullopt;
  return s;
}

struct Options {
  std::string input;
  std::vector<std::string> adds;
  // An index into the list, not a point count: --ave 5 stores 2.
  std::optional<int> ave;  // AveComboBox index
  bool average = false;
  bool differential = false;
  std::optional<std::vector<int>> channels;  // 0-based
  bool zizi = false;
  std::optional<double> zizi_timeout;
  std::optional<std::string> output;
  bool force = false;
  bool info = false;
  std::optional<std::string> dump;
  bool help = false;
  std::optional<std::string> snirf;
  std::optional<std::string> bids;
  std::optional<std::string> subject, task, session, run;
  bool version = false;

  // Whether any option would alter the recording. --info, --dump, --force, --snirf and --bids are
  // not counted, so a processing-result input still accepts them.
  bool ChangesConditions() const {
    return !adds.empty() || ave || average || differential || channels || zizi || output;
  }
};

struct UsageError {
  std::string message;
};

std::optional<int> ParseAve(const std::string& v) {
  // The order matches the list's items, so the position found is the item to select.
  static constexpr const char* kPoints[] = {"1", "3", "5", "7", "9", "11"};
  for (int i = 0; i < kAveItemCount; ++i)
    if (v == kPoints[i]) return i;
  return std::nullopt;
}

std::optional<std::vector<int>> ParseChannels(const std::string& v) {
  std::vector<int> out;
  std::size_t at = 0;
  // Using <= makes the text after the last comma an item too, so "1," and an empty value fail on
  // an empty item. "1,3" gives {0,2}, and a repeated channel is kept twice.
  while (at <= v.size()) {
    const std::size_t comma = std::min(v.find(',', at), v.size());
    const std::string item = v.substr(at, comma - at);
    if (item.size() != 1 || item[0] < '1' || item[0] > '8') return std::nullopt;
    out.push_back(item[0] - '1');
    at = comma + 1;
  }
  return out;
}

// The options of the exports for the community's tools, which all take a value.
std::optional<std::string>* ExportOption(const std::string& arg, Options& opt) {
  if (arg == "--snirf") return &opt.snirf;
  if (arg == "--bids") return &opt.bids;
  if (arg == "--subject") return &opt.subject;
  if (arg == "--task") return &opt.task;
  if (arg == "--session") return &opt.session;
  if (arg == "--run") return &opt.run;
  return nullptr;
}

BidsTarget BidsTargetOf(const Options& opt) {
  // Absent options become empty strings in the BidsTarget.
  return {opt.bids.value_or(""), opt.subject.value_or(""), opt.task.value_or(""),
          opt.session.value_or(""), opt.run.value_or("")};
}

std::optional<UsageError> CheckExportOptions(const Options& opt) {
  // Each label option is refused when the export that uses it is absent; the labels themselves are
  // checked only once --bids is known to be complete.
  if (opt.subject && !opt.snirf && !opt.bids)
    return UsageError{"--subject needs --snirf or --bids"};
  if ((opt.task || opt.session || opt.run) && !opt.bids)
    return UsageError{"--task, --session and --run need --bids"};
  if (opt.bids) {
    if (!opt.subject || !opt.task) return UsageError{"--bids needs --subject and --task"};
    // Any message returned by BidsLabelProblem becomes a usage error.
    const std::string problem = BidsLabelProblem(BidsTargetOf(opt));
    if (!problem.empty()) return UsageError{problem};
  }
  return std::nullopt;
}

std::optional<UsageError> Parse(const std::vector<std::string>& args, Options& opt) {
  // After a bare --, every argument is taken as INPUT, even one that starts with -.
  bool inputs_only = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::optional<std::string> inline_value;
    // Only long options split at '='. --ave=5 gives arg --ave and value 5, while -o=x stays whole
    // and ends as an unknown option.
    if (!inputs_only && arg.rfind("--", 0) == 0) {
      const auto eq = arg.find('=');
      if (eq != std::string::npos) {
        inline_value = arg.substr(eq + 1);
        arg.resize(eq);
      }
    }
    // Takes the inline value if there is one; otherwise it consumes the next argument by advancing
    // i.
    auto value = [&]() -> std::optional<std::string> {
      if (inline_value) return inline_value;
      // The next argument is taken even when it starts with -, so "--output --force" writes to a
      // file named --force.
      if (i + 1 < args.size()) return args[++i];
      return std::nullopt;
    };
    auto needs = [&](std::optional<std::string>& v) -> std::optional<UsageError> {
      v = value();
      // An empty value is refused in either form: --dump= and --dump "" both fail.
      if (!v || v->empty()) return UsageError{arg + " needs a value"};
      return std::nullopt;
    };
    // An option that takes no value refuses one: "--force=no" must not mean --force.
    auto flag = [&]() -> std::optional<UsageError> {
      if (inline_value) return UsageError{arg + " takes no value"};
      return std::nullopt;
    };
    std::optional<std::string> v;
    // A plain word or a lone - is INPUT, and only one INPUT is allowed.
    if (inputs_only || arg.empty() || arg[0] != '-' || arg == "-") {
      if (!opt.input.empty()) return UsageError{"more than one INPUT: " + args[i]};
      opt.input = args[i];
    } else if (arg == "--") {
      // "--=x" reaches here as -- with a value and is refused like any flag given one.
      if (auto e = flag()) return e;
      inputs_only = true;
    } else if (arg == "-h" || arg == "--help") {
      if (auto e = flag()) return e;
      opt.help = true;
    } else if (arg == "--version") {
      if (auto e = flag()) return e;
      opt.version = true;
    } else if (arg == "--info") {
      if (auto e = flag()) return e;
      opt.info = true;
    } else if (arg == "--dump") {
      if (auto e = needs(v)) return e;
      opt.dump = *v;
    } else if (arg == "--add") {
      if (auto e = needs(v)) return e;
      opt.adds.push_back(*v);
    } else if (arg == "--ave") {
      if (auto e = needs(v)) return e;
      opt.ave = ParseAve(*v);
      if (!opt.ave) return UsageError{"--ave takes 1, 3, 5, 7, 9 or 11, not " + *v};
    } else if (arg == "--average") {
      if (auto e = flag()) return e;
      opt.average = true;
    } else if (arg == "--differential") {
      if (auto e = flag()) return e;
      opt.differential = true;
    } else if (arg == "--channels") {
      if (auto e = needs(v)) return e;
      opt.channels = ParseChannels(*v);
      if (!opt.channels)
        return UsageError{"--channels takes channel numbers 1-8 separated by commas, not " + *v};
    } else if (arg == "--zizi") {
      if (auto e = flag()) return e;
      opt.zizi = true;
    } else if (arg == "--zizi-timeout") {
      if (auto e = needs(v)) return e;
      opt.zizi_timeout = ParseSeconds(*v);
      if (!opt.zizi_timeout)
        return UsageError{"--zizi-timeout takes a number of seconds above 0, not " + *v};
    } else if (arg == "-o" || arg == "--output") {
      if (auto e = needs(v)) return e;
      opt.output = *v;
    } else if (arg == "--force") {
      if (auto e = flag()) return e;
      opt.force = true;
    } else if (auto* exported = ExportOption(arg, opt)) {
      if (auto e = needs(v)) return e;
      *exported = *v;
    } else {
      return UsageError{"unknown option " + arg};
    }
  }
  // --help and --version need no INPUT and skip the export checks. RunConvert handles --help
  // before --version.
  if (!opt.help && !opt.version && opt.input.empty()) return UsageError{"no INPUT given"};
  if (opt.zizi_timeout && !opt.zizi) return UsageError{"--zizi-timeout needs --zizi"};
  return opt.help || opt.version ? std::nullopt : CheckExportOptions(opt);
}

int Usage(const std::string& message) {
  std::fprintf(stderr, "lumetra-convert: %s\nTry 'lumetra-convert --help'.\n", message.c_str());
  return kExitUsage;
}

void ReportExisting(UserInterface& ui, const std::string& path) {
  ui.ShowMessage(kTitleError, "The file " + path + " exists; use --force to replace it.");
}

// Without --force an output may not replace anything, a dangling symbolic link included: it
// would create the file that the link names, possibly in another folder.
bool Taken(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool Dump(const std::string& path, bool force, UserInterface& ui) {
  // "-" writes to standard output. The flush is attempted even after a failed write, and either
  // failure gives the same single message.
  if (path == "-") {
    const bool ok =
        WriteDump([](const char* d, std::size_t n) { return std::fwrite(d, 1, n, stdout) == n; });
    if (std::fflush(stdout) == 0 && ok) return true;
    std::fputs(kCannotWriteStdout, stderr);
    return false;
  }
  ReplaceFile out;
  // Without --force an existing file is kept, so a file that appears after the early check makes
  // Create or Commit fail with EEXIST, which is reported as an existing file.
  const auto existing = force ? ReplaceFile::Existing::kReplace : ReplaceFile::Existing::kKeep;
  if (!out.Create(path, existing)) {
    if (!force && out.error() == EEXIST)
      ReportExisting(ui, path);
    else
      std::fprintf(stderr, "lumetra-convert: cannot create %s: %s\n", path.c_str(),
                   std::strerror(out.error()));
    return false;
  }
  // Commit runs only when every write succeeded.
  if (WriteDump([&](const char* d, std::size_t n) { return out.Write(d, n); }) && out.Commit())
    return true;
  if (!force && out.error() == EEXIST)
    ReportExisting(ui, path);
  else
    std::fprintf(stderr, "lumetra-convert: cannot write %s: %s\n", path.c_str(),
                 std::strerror(out.error()));
  return false;
}

}  // namespace

int RunConvert(const std::vector<std::string>& args) {
  Options opt;
  if (auto err = Parse(args, opt)) return Usage(err->message);
  if (opt.help) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (opt.version) {
    std::printf("lumetra-convert %s\n", kVersion);
    return kExitOk;
  }
  ConsoleUserInterface ui;
  // The timeout reaches the tool run through the console UI; with none given, the run waits as
  // long as the tool runs.
  ui.tool_timeout = opt.zizi_timeout;
  // The tool and the exchange lie where the viewer's do (see places.h).
  const PROGRAM_PLACES_TYPE& places = Places();
  // Detection runs only when --zizi is given.
  if (opt.zizi) ZiziReady = DetectZiziReady(places.tool_folder);
  // Derived signals are computed only when something will be written or processed; --info alone
  // does not ask for them.
  DerivedSignalsWanted = opt.dump || opt.output || opt.zizi || opt.snirf || opt.bids;
  switch (OpenCommand(opt.input, ui)) {
    case OpenResult::kNotOpened:
      std::fprintf(stderr, "lumetra-convert: cannot open %s: %s\n", opt.input.c_str(),
                   std::strerror(errno));
      return kExitFailed;
    case OpenResult::kEmpty:
      std::fprintf(stderr, "lumetra-convert: %s holds no rows\n", opt.input.c_str());
      return kExitFailed;
    // No message is printed here for these two results.
    case OpenResult::kFormatError:
    case OpenResult::kConversionError:
      return kExitFailed;
    case OpenResult::kLoaded:
      break;
  }
  // Every option counted by ChangesConditions is refused for a processing-result input, with the
  // usage exit code even though the file was already read.
  if (IsProcFile && opt.ChangesConditions())
    return Usage("a processing-result file is read-only: only --info and --dump apply to it");
  if (!opt.adds.empty() && DeviceType != -1) return Usage("--add needs a wearable-device INPUT");

  // An output that may not be replaced fails the run before any work is done; the final
  // rename checks again, for a file that appears in the meantime.
  if (!opt.force) {
    // A dump to standard output is never treated as taken. --snirf and --bids are checked later by
    // their own writers.
    for (const auto& out : {opt.dump, opt.output}) {
      if (out && *out != "-" && Taken(*out)) {
        ReportExisting(ui, *out);
        return kExitFailed;
      }
    }
  }

  for (const std::string& add : opt.adds) {
    // Comparing ui.shown before and after tells whether a refusal already produced a message; the
    // no-rows line is printed only when it did not.
    const int shown = ui.shown;
    const OpenAddOutcome r = OpenAddCommand(add, ui);
    if (r == OpenAddOutcome::kNotOpened) {
      std::fprintf(stderr, "lumetra-convert: cannot open %s: %s\n", add.c_str(),
                   std::strerror(errno));
      return kExitFailed;
    }
    // A companion the window would refuse fails the run: a result without that channel is
    // not what was asked for.
    if (r == OpenAddOutcome::kRefused && ui.shown == shown)
      std::fprintf(stderr, "lumetra-convert: %s holds no rows\n", add.c_str());
    if (r == OpenAddOutcome::kConversionError || r == OpenAddOutcome::kRefused) return kExitFailed;
  }
  if (opt.ave) {
    // Setting the index from code runs no handler, so AveComboBoxChange is called explicitly.
    Controls.AveComboBox = *opt.ave;
    AveComboBoxChange(ui);
  }
  if (opt.channels) {
    AverageBatch batch;
    // Every listed channel is checked before any box changes, so a hidden or disabled one aborts
    // with nothing altered. The loop that follows then unticks every channel not listed.
    bool wanted[kChannels] = {};
    for (int c : *opt.channels) {
      const CONTROL_STATE& box = Controls.ChCheckBoxes[c];
      if (!box.visible || !box.enabled)
        return Usage("channel " + std::to_string(c + 1) + " cannot be ticked in this recording");
      wanted[c] = true;
    }
    for (int c = 0; c < kChannels; ++c) SetChCheckBox(c, wanted[c], ui);
  }
  if (opt.average) CheckDispMode(1, ui);
  if (opt.differential) CheckDataMode(1, ui);
  // Not being able to run ZIZI is a failure of the run, not a wrong command line: exit 1.
  if (opt.zizi) {
    // Running needs both the readiness detected above and the HDMSH1 control enabled for this
    // recording; if either is missing, the run is treated as a missing tool.
    const bool ready = ZiziReady && Controls.HDMSH1.enabled;
    const ZiziOutcome z =
        ready ? HDMSH1Click(places.tool_folder, places.exchange, ui) : ZiziOutcome::kToolMissing;
    if (z == ZiziOutcome::kToolMissing)
      ui.ShowMessage(kTitleError,
                     std::string("ZIZI processing is not available: it needs ") + kZiziToolFile +
                         " beside lumetra-convert and a PATH entry containing MATLAB.");
    // Any outcome other than kApplied fails the run; kToolMissing does so after printing its
    // message.
    if (z != ZiziOutcome::kApplied) return kExitFailed;
  }

  if (opt.info) {
    const std::string info = FormatInfo();
    // A short write and a failed flush give the same message and failure.
    const bool written = std::fwrite(info.data(), 1, info.size(), stdout) == info.size();
    if (std::fflush(stdout) != 0 || !written) {
      std::fputs(kCannotWriteStdout, stderr);
      return kExitFailed;
    }
  }
  if (opt.dump && !Dump(*opt.dump, opt.force, ui)) return kExitFailed;
  if (opt.output) {
    const SaveOutcome saved = SaveResultFile(
        *opt.output, ui, SaveOptions{.keep_existing = !opt.force, .name_file = true});
    if (saved == SaveOutcome::kExists) ReportExisting(ui, *opt.output);
    if (saved != SaveOutcome::kSaved) return kExitFailed;
  }
  if (opt.snirf) {
    SnirfOptions snirf{.keep_existing = !opt.force, .name_file = true};
    // Without --subject, the SNIRF writer's own default subject applies.
    if (opt.subject) snirf.subject = *opt.subject;
    const SnirfOutcome written = WriteSnirfFile(*opt.snirf, snirf, ui);
    if (written == SnirfOutcome::kExists) ReportExisting(ui, *opt.snirf);
    if (written != SnirfOutcome::kWritten) return kExitFailed;
  }
  if (opt.bids) {
    const BidsTarget target = BidsTargetOf(opt);
    // Every BIDS file that would be replaced is reported, not just the first, before anything is
    // written.
    const std::vector<std::string> existing = BidsExistingFiles(target);
    if (!opt.force && !existing.empty()) {
      for (const std::string& f : existing) ReportExisting(ui, f);
      return kExitFailed;
    }
    if (!WriteBids(target, ui)) return kExitFailed;
  }
  return kExitOk;
}

}  // namespace lumetra
