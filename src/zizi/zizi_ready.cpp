/*
 * Checks that the separation tool file is in the program folder and that PATH mentions MATLAB,
 * finds the running executable's folder, and joins folder and file names.
 */
#include "zizi/zizi_ready.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace lumetra {

bool ZiziToolPresent(const std::string& folder) {
  std::error_code ec;
  // The error_code overload gives false instead of throwing for a missing or unreadable folder.
  return std::filesystem::is_regular_file(InFolder(folder, kZiziToolFile), ec);
}

bool DetectZiziReady(const std::string& folder, const std::optional<std::string>& path_env) {
  if (!ZiziToolPresent(folder)) return false;
  // Upper-cased under any locale, only these letters become those of "MATLAB".
  const std::string path = path_env.value_or(std::string());
  constexpr std::string_view kWord = "MATLAB";
  // Only ASCII lower-case letters are raised, so "/opt/Matlab/bin" matches; an unset PATH searches
  // an empty string and gives false.
  return std::search(path.begin(), path.end(), kWord.begin(), kWord.end(), [](char a, char b) {
           return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
         }) != path.end();
}

bool DetectZiziReady(const std::string& folder) {
  const char* path = std::getenv("PATH");
  return DetectZiziReady(folder, path ? std::optional<std::string>(path) : std::nullopt);
}

std::string ExecutableFolder() {
  std::error_code ec;
  // A failed read of the link, e.g. without /proc, yields the current folder ".".
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return ".";
  return exe.parent_path().string();
}

std::string InFolder(const std::string& folder, const char* name) {
  if (folder.empty()) return name;
  // "/a/" and "/a" both give "/a/x" for "x"; an empty folder gives the bare "x".
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace lumetra
