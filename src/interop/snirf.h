// SNIRF 1.1 export of the loaded recording: what Save would save, as an HDF5 file that the
// community's analysis tools read.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "store/user_interface.h"

namespace lumetra {

inline constexpr std::string_view kDefaultSubject = "unknown";

struct SnirfOptions {
  std::string subject{kDefaultSubject};
  // As Save's options: keep a file at the path (a dangling link counts) up to the moment the
  // export is complete, and name the file and the reason in failure messages.
  bool keep_existing = false;
  bool name_file = false;
};

enum class SnirfOutcome { kWritten, kFailed, kExists };

// Writes the file to `path`; an existing file is replaced only once the new one is complete.
// Failures are reported through `ui`, but for kExists, which shows nothing. Runs GetSettings first,
// as Save.
SnirfOutcome WriteSnirfFile(const std::string& path, const SnirfOptions& options,
                            UserInterface& ui);

// File > Export > SNIRF...: asks for the file through `choose` (and whether to overwrite it)
// and exports. Also for a result file opened read-only.
void SnirfExportClick(UserInterface& ui, const std::function<std::optional<std::string>()>& choose);

}  // namespace lumetra
