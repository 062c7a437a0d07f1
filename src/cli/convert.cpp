#include "cli/convert.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "cli/report.h"
#include "ingest/open_command.h"
#include "store/store.h"
#include "store/user_interface.h"

namespace lumetra {

namespace {

constexpr const char* kUsage =
    "Usage: lumetra-convert [OPTIONS] INPUT\n"
    "  --add FILE          Open Add of a companion wearable file (repeatable)\n"
    "  --ave N             moving average points: 1, 3, 5, 7, 9 or 11 (default 1)\n"
    "  --average           display mode \"Average\" (default \"Comparison\")\n"
    "  --differential      data mode \"Differential\" (default \"Normal\")\n"
    "  --channels LIST     comma-separated channel numbers (1-8) to tick\n"
    "  --zizi              run ZIZI processing\n"
    "  -o, --output FILE   save the processing-result file\n"
    "  --force             allow -o to replace an existing file\n"
    "  --info              print the recording header\n"
    "  --dump FILE         write every record of the store as CSV (- for standard output)\n"
    "  -h, --help          show this help\n";

// Message boxes become lines on standard error.
class ConsoleUserInterface : public UserInterface {
 public:
  void ShowMessage(std::string_view title, std::string_view text) override {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(title.size()), title.data(),
                 static_cast<int>(text.size()), text.data());
  }
};

struct Options {
  std::string input;
  bool info = false;
  std::optional<std::string> dump;
  bool help = false;
};

struct UsageError {
  std::string message;
};

// Options whose commands this build does not carry yet.
bool IsPendingOption(std::string_view name) {
  for (std::string_view o : {"--add", "--ave", "--average", "--differential", "--channels", "--zizi",
                             "-o", "--output", "--force"})
    if (name == o) return true;
  return false;
}

std::optional<UsageError> Parse(const std::vector<std::string>& args, Options& opt) {
  bool inputs_only = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::optional<std::string> inline_value;
    if (!inputs_only && arg.rfind("--", 0) == 0) {
      const auto eq = arg.find('=');
      if (eq != std::string::npos) {
        inline_value = arg.substr(eq + 1);
        arg.resize(eq);
      }
    }
    auto value = [&]() -> std::optional<std::string> {
      if (inline_value) return inline_value;
      if (i + 1 < args.size()) return args[++i];
      return std::nullopt;
    };
    if (inputs_only || arg.empty() || arg[0] != '-' || arg == "-") {
      if (!opt.input.empty()) return UsageError{"more than one INPUT: " + arg};
      opt.input = args[i];
    } else if (arg == "--") {
      inputs_only = true;
    } else if (arg == "-h" || arg == "--help") {
      opt.help = true;
    } else if (arg == "--info") {
      opt.info = true;
    } else if (arg == "--dump") {
      auto v = value();
      if (!v || v->empty()) return UsageError{"--dump needs a FILE"};
      opt.dump = *v;
    } else if (IsPendingOption(arg)) {
      return UsageError{arg + " is not available yet"};
    } else {
      return UsageError{"unknown option " + arg};
    }
  }
  if (!opt.help && opt.input.empty()) return UsageError{"no INPUT given"};
  return std::nullopt;
}

bool Dump(const std::string& path) {
  if (path == "-") return WriteDump(stdout);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "lumetra-convert: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  bool ok = WriteDump(f);
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) {
    std::fprintf(stderr, "lumetra-convert: cannot write %s\n", path.c_str());
    std::remove(path.c_str());
  }
  return ok;
}

}  // namespace

int RunConvert(const std::vector<std::string>& args) {
  Options opt;
  if (auto err = Parse(args, opt)) {
    std::fprintf(stderr, "lumetra-convert: %s\nTry 'lumetra-convert --help'.\n", err->message.c_str());
    return kExitUsage;
  }
  if (opt.help) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  ConsoleUserInterface ui;
  switch (OpenCommand(opt.input, ui)) {
    case OpenResult::kNotOpened:
      std::fprintf(stderr, "lumetra-convert: cannot open %s: %s\n", opt.input.c_str(), std::strerror(errno));
      return kExitFailed;
    case OpenResult::kEmpty:
      std::fprintf(stderr, "lumetra-convert: %s holds no rows\n", opt.input.c_str());
      return kExitFailed;
    case OpenResult::kFormatError:
    case OpenResult::kConversionError:
      return kExitFailed;
    case OpenResult::kLoaded:
      break;
  }
  if (opt.info) {
    const std::string info = FormatInfo();
    std::fwrite(info.data(), 1, info.size(), stdout);
    if (std::fflush(stdout) != 0) return kExitFailed;
  }
  if (opt.dump && !Dump(*opt.dump)) return kExitFailed;
  return kExitOk;
}

}  // namespace lumetra
