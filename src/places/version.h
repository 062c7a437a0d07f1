// The program's version, shown by About and by --version.
#pragma once

namespace lumetra {

inline constexpr const char* kVersion = LUMETRA_VERSION;

}  // namespace lumetra
