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
};

// Writes the file to `path`; an existing file is replaced only once the new one is complete.
// Failures are reported through `ui`; returns true on success. Runs GetSettings first, as Save.
bool WriteSnirfFile(const std::string& path, const SnirfOptions& options, UserInterface& ui);

// File > Export > SNIRF...: asks for the file through `choose` (and whether to overwrite it)
// and exports. Also for a result file opened read-only.
void SnirfExportClick(UserInterface& ui, const std::function<std::optional<std::string>()>& choose);

}  // namespace lumetra
