// File > Open as the window runs it: the file dialog, the read, and the set-up of every
// control that depends on the loaded file.
#pragma once

#include <string>

#include "ingest/open.h"
#include "store/user_interface.h"

namespace lumetra {

inline constexpr std::string_view kProcFilePanelText =
    "It can only be displayed because it is a processing result file.(Original:";

// O1Click: asks for a file and opens it.
void O1Click(UserInterface& ui);

// Opens `path` as if it had been chosen in the dialog.
OpenResult OpenCommand(const std::string& path, UserInterface& ui);

// The steps after the read loop: labels, status bar, controls, derived signals, view.
void SetUpAfterLoad(const std::string& path, UserInterface& ui);

// The view rule after loading: zoom 1, scroll range and time grid for DataCount records.
void SetUpViewAfterLoad();

}  // namespace lumetra
