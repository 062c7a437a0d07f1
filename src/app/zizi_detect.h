// Whether ZIZI processing can be offered: the separation tool beside the executable and a
// MATLAB runtime on the search path.
#pragma once

#include <QString>
#include <optional>

namespace lumetra {

inline constexpr const char* kZiziToolName = "vidaV.exe";

// `path_env` is the value of PATH, nothing when it is undefined. The test upper-cases the
// whole value under the user's locale and looks for "MATLAB" anywhere in it.
bool DetectZiziTool(const QString& executable_folder, const std::optional<QString>& path_env);

}  // namespace lumetra
