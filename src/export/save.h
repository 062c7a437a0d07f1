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
// new one is complete. A recording the file's reader would not take back whole is refused
// before anything is replaced. Failures are reported through `ui`; returns true on success.
bool SaveResultFile(const std::string& path, UserInterface& ui);

// The batch command's save.
struct SaveOptions {
  // A file at `path` (a dangling symbolic link counts) is kept, up to the moment the new file
  // is complete: the save then fails with kExists and shows nothing.
  bool keep_existing = false;
  // Messages of failed file operations name the file and the system's reason.
  bool name_file = false;
};
enum class SaveOutcome { kSaved, kFailed, kExists };
SaveOutcome SaveResultFile(const std::string& path, UserInterface& ui, const SaveOptions& options);

}  // namespace lumetra
