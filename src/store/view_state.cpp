#include "store/view_state.h"

namespace lumetra {

std::int32_t CursorIndex = -1;
std::int32_t VertOffset = 0;
std::int32_t SamplesPerPixel = 1;
std::int32_t MaxSamplesPerPixel = 1;
std::string StatusBarText;

}  // namespace lumetra
