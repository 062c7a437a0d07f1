// The graphs' view state that commands reset; the graphs read it.
#pragma once

#include <cstdint>
#include <string>

namespace lumetra {

extern std::int32_t CursorIndex;      // -1: no cursor
extern std::int32_t VertOffset;
extern std::int32_t SamplesPerPixel;
extern std::int32_t MaxSamplesPerPixel;
extern std::string StatusBarText;

}  // namespace lumetra
