// File > Open Add: a companion wearable file, measured at the same time, merged as one more
// channel into the loaded wearable recording.
#pragma once

#include <cstdint>
#include <string>

#include "store/user_interface.h"

namespace lumetra {

inline constexpr std::string_view kMsgOnlyKq70 = "This menu can only be used for Kq70.";
inline constexpr std::string_view kMsgNotSimultaneous =
    "Add only the simultaneously measured data file.";
inline constexpr std::string_view kMsgAlreadyLoaded = "Already loaded file.";

enum AddResult : std::int32_t {
  kAddOk = 0,
  kAddFormatError = -1,
  kAddNotWearable = -2,
  kAddNotSimultaneous = -3,
  kAddAlreadyLoaded = -4,
};

// The row parser of an added file: splits LineBuff itself and handles the line by ln.
std::int32_t GetColumnKq70a();

// O2Click: asks for a file and merges it.
void O2Click(UserInterface& ui);

enum class OpenAddOutcome { kIgnored, kNotOpened, kMerged, kRefused, kConversionError };

// Merges `path` as if it had been chosen in the dialog.
OpenAddOutcome OpenAddCommand(const std::string& path, UserInterface& ui);

}  // namespace lumetra
