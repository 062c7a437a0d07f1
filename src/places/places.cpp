#include "places/places.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace lumetra {

namespace {

namespace fs = std::filesystem;

constexpr const char* kToolName = "vidaV.exe";
constexpr const char* kManualName = "lumetra_en.pdf";

bool IsFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool IsFolder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// The base-directory rule: an unset, empty or relative value counts as not set.
std::string XdgFolder(const std::optional<std::string>& value,
                      const std::optional<std::string>& home, const char* fallback) {
  if (value && !value->empty() && (*value)[0] == '/') return *value;
  if (!home || home->empty()) return {};
  return (fs::path(*home) / fallback).string();
}

std::string Lexical(const fs::path& p) { return p.lexically_normal().string(); }

}  // namespace

PROGRAM_PLACES_TYPE FindPlaces(const std::string& executable, bool writable,
                               const PLACES_ENV_TYPE& env) {
  PROGRAM_PLACES_TYPE p;
  const fs::path exe(executable);
  const fs::path folder = exe.parent_path();
  p.program_folder = folder.string();
  // The installation's folders as seen from its bin folder (GNU install directories).
  const fs::path data = folder / LUMETRA_DATA_FROM_BIN;
  const fs::path libexec = folder / LUMETRA_LIBEXEC_FROM_BIN;
  p.installed = !writable || IsFolder(data);

  // A tool or manual beside the program wins: a build folder, or a copy made to carry along.
  p.tool_folder = IsFile(folder / kToolName) || !IsFile(libexec / kToolName) ? p.program_folder
                                                                             : Lexical(libexec);
  p.manual = IsFile(folder / kManualName) || !IsFile(data / kManualName)
                 ? (folder / kManualName).string()
                 : Lexical(data / kManualName);

  if (!p.installed) {
    p.settings_folder = p.exchange = p.program_folder;
    return p;
  }
  const std::string config = XdgFolder(env.xdg_config_home, env.home, ".config");
  const std::string cache = XdgFolder(env.xdg_cache_home, env.home, ".cache");
  if (!config.empty()) p.settings_folder = (fs::path(config) / "lumetra").string();
  // Without a home, the runs' private folders go straight into the temporary folder.
  if (!cache.empty())
    p.exchange = (fs::path(cache) / "lumetra").string();
  else
    p.exchange =
        env.tmpdir && !env.tmpdir->empty() && (*env.tmpdir)[0] == '/' ? *env.tmpdir : "/tmp";
  return p;
}

std::string ExecutablePath() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

const PROGRAM_PLACES_TYPE& Places() {
  static const PROGRAM_PLACES_TYPE places = [] {
    const std::string exe = ExecutablePath();
    const std::string folder = fs::path(exe).parent_path().string();
    PLACES_ENV_TYPE env;
    auto get = [](const char* name) -> std::optional<std::string> {
      const char* v = std::getenv(name);
      return v ? std::optional<std::string>(v) : std::nullopt;
    };
    env.xdg_config_home = get("XDG_CONFIG_HOME");
    env.xdg_cache_home = get("XDG_CACHE_HOME");
    env.home = get("HOME");
    env.tmpdir = get("TMPDIR");
    if (!env.home || env.home->empty()) {
      // A program started without HOME (from a service, say) still has the user's home.
      if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) env.home = pw->pw_dir;
    }
    return FindPlaces(exe, !folder.empty() && ::access(folder.c_str(), W_OK) == 0, env);
  }();
  return places;
}

}  // namespace lumetra
