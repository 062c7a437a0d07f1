// File names as the commands show and write them.
#pragma once

#include <string>

namespace lumetra {

// The file-name part of a path, without its folder.
inline std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace lumetra
