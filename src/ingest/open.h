// File > Open: reads a recording of any format into the store.
#pragma once

#include <string>

#include "store/user_interface.h"

namespace lumetra {

inline constexpr std::string_view kMsgDataFormatError = "Data format error.";
inline constexpr std::string_view kMsgUnableToReadAnymore = "Unable to read anymore.";
inline constexpr std::string_view kMsgUtf16 =
    "The file is UTF-16 text. Save it as CSV in UTF-8 and open it again.";

enum class OpenResult {
  kNotOpened,        // the file could not be opened: nothing changed
  kLoaded,           // DataCount > 0
  kEmpty,            // read to the end, but no rows (or no recognised header)
  kFormatError,      // "Data format error." (or UTF-16 text): the store is empty
  kConversionError,  // the read ended at a field that did not convert
};

// Resets the store and reads `path` into it, reporting through `ui` as the window would.
// The controls' set-up after a load is the caller's.
OpenResult OpenRecording(const std::string& path, UserInterface& ui);

}  // namespace lumetra
