// lumetra-generate: writes a synthetic recording of any device format.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "generate.h"

namespace {

using lumetra::gen::Format;
using lumetra::gen::GenOptions;

// Printed for -h and --help, and appended to the messages for a missing value, an unknown option,
// or a missing output file.
constexpr const char* kUsage =
    "usage: lumetra-generate [options] -o FILE\n"
    "  --format F     wearable, model1, model2, model3 or model4 (default wearable)\n"
    "  --rows N       data rows (default 36000)\n"
    "  --period MS    sampling period in milliseconds (default 100)\n"
    "  --channel C    the channel a wearable file holds, 1 to 8 (default 1)\n"
    "  --seed S       the session: files of one seed share events and physiology (default 1)\n"
    "  --start \"YYYY/MM/DD HH:MM:SS\"  start of the recording (default 2021/03/04 05:06:07)\n"
    "  -o FILE        the file to write\n"
    "Wearable files of one seed, period and start but different channels are companion files\n"
    "of one session.\n";

// Succeeds only when std::from_chars consumes the whole text. "12x", a leading '+' or space, a
// minus sign for unsigned types, and values out of range all fail.
template <typename T>
bool ParseNumber(std::string_view text, T& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Compares names exactly and is case-sensitive. Leaves out unchanged when no name matches.
bool ParseFormat(std::string_view text, Format& out) {
  static constexpr std::pair<std::string_view, Format> kNames[] = {{"wearable", Format::kWearable},
                                                                   {"model1", Format::kModel1},
                                                                   {"model2", Format::kModel2},
                                                                   {"model3", Format::kModel3},
                                                                   {"model4", Format::kModel4}};
  for (const auto& [name, format] : kNames)
    if (text == name) {
      out = format;
      return true;
    }
  return false;
}

// The trailing %c turns any extra text into a seventh conversion, so the count of 6 fails.
// "2021/03/04" stops at 3 conversions. Range checks are left to OptionsError.
bool ParseStart(const char* text, GenOptions& o) {
  char tail = 0;
  return std::sscanf(text, "%d/%d/%d %d:%d:%d%c", &o.year, &o.month, &o.day, &o.hour, &o.minute,
                     &o.second, &tail) == 6;
}

// Writes the message to stderr and returns exit status 2 for main to return.
int Fail(const std::string& message) {
  std::fprintf(stderr, "lumetra-generate: %s\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  GenOptions o;
  std::string path;
  // Every option except -h takes the next argument as its value. A repeated option overwrites the
  // earlier one.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // If the last argument is an option, there is no value for it.
    if (i + 1 >= argc) return Fail("missing value after " + std::string(arg) + "\n" + kUsage);
    const char* value = argv[++i];
    bool ok = true;
    if (arg == "--format")
      ok = ParseFormat(value, o.format);
    else if (arg == "--rows")
      ok = ParseNumber(value, o.rows);
    else if (arg == "--period")
      ok = ParseNumber(value, o.period_ms);
    else if (arg == "--channel")
      ok = ParseNumber(value, o.channel);
    else if (arg == "--seed")
      ok = ParseNumber(value, o.seed);
    else if (arg == "--start")
      ok = ParseStart(value, o);
    else if (arg == "-o")
      path = value;
    else
      return Fail("unknown option " + std::string(arg) + "\n" + kUsage);
    if (!ok) return Fail("bad value for " + std::string(arg) + ": " + value);
  }
  // This is checked only after all arguments are read, so -h anywhere still exits 0 without
  // needing -o.
  if (path.empty()) return Fail(std::string("no output file\n") + kUsage);
  // The options are checked here so that the reason can be printed. WriteRecording would only
  // return false.
  if (const std::string why = lumetra::gen::OptionsError(o); !why.empty()) return Fail(why);
  if (!lumetra::gen::WriteRecording(o, path)) return Fail("cannot write " + path);
  return 0;
}
