// Whether ZIZI processing can be offered: the separation tool beside the program and a MATLAB
// runtime on the search path.
#pragma once

#include <optional>
#include <string>

namespace lumetra {

inline constexpr const char* kZiziToolFile = "vidaV.exe";

// `folder` is the program's folder; `path_env` the value of PATH, nothing when it is undefined.
// The tool must be a file, not a folder; PATH is upper-cased whole under the user's locale
// and searched for "MATLAB" anywhere, also inside a longer folder name.
bool DetectZiziReady(const std::string& folder, const std::optional<std::string>& path_env);

// The separation tool is a file in `folder` (checked again at every run: it may have gone).
bool ZiziToolPresent(const std::string& folder);

// DetectZiziReady for this process's PATH.
bool DetectZiziReady(const std::string& folder);

// The folder of the running executable, without a trailing slash.
std::string ExecutableFolder();

// `folder`/`name`.
std::string InFolder(const std::string& folder, const char* name);

}  // namespace lumetra
