// The dialogs of File > Export: the SNIRF save dialog and the small BIDS form.
#pragma once

#include <optional>
#include <string>

#include "interop/bids.h"

class QWidget;

namespace lumetra {

inline constexpr const char* kSnirfFilter = "SNIRF file (*.snirf)";
inline constexpr const char* kSnirfSuffix = "snirf";

// A save dialog with the SNIRF filter; it remembers its folder for the run.
std::optional<std::string> ChooseSnirfFile(QWidget* owner);

// Subject, task, session, run and the dataset folder; the last answer is offered again.
std::optional<BidsTarget> AskBidsTarget(QWidget* owner);

}  // namespace lumetra
