// File > Save: the processing-result file of the loaded measurement as currently displayed.
#pragma once

#include <string>

#include "store/user_interface.h"

namespace lumetra {

inline constexpr std::string_view kMsgOverwrite = "Do you want to overwrite the existing file?";
inline constexpr std::string_view kMsgUnableToCreate = "Unable to create file.";
inline constexpr std::string_view kMsgUnableToWrite = "Unable to write file.";

// S1Click: asks for a file (and whether to overwrite it) and saves.
void S1Click(UserInterface& ui);

// Writes the processing-result file to `path`. An existing file is replaced only once the
// new one is complete. Failures are reported through `ui`; returns true on success.
bool SaveResultFile(const std::string& path, UserInterface& ui);

}  // namespace lumetra
