// BIDS export: the loaded recording written into (or added to) a BIDS dataset of near-infrared
// recordings, its SNIRF file with the sidecar files the standard asks for.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/user_interface.h"

namespace lumetra {

struct BidsTarget {
  std::string root;     // the dataset's folder
  std::string subject;  // labels without their "sub-", "task-", "ses-", "run-"
  std::string task;
  std::string session;  // optional
  std::string run;      // optional
};

// What is wrong with the labels, or empty: subject and task are needed; subject, task and
// session are letters and digits; run is a number.
std::string BidsLabelProblem(const BidsTarget& t);

// Files the export would replace: the recording's own files that exist, and the subject's
// (or session's) optode and coordinate files when they exist with other content.
std::vector<std::string> BidsExistingFiles(const BidsTarget& t);

// Writes the recording's files, creating the folders, the dataset description, the README and
// the participants table when missing and adding the subject to the table. Replaces what
// BidsExistingFiles names; callers ask first. Reports failures through `ui`.
bool WriteBids(const BidsTarget& t, UserInterface& ui);

inline constexpr std::string_view kMsgOverwriteRecording =
    "The dataset already holds files of this recording. Do you want to overwrite them?";

// File > Export > BIDS...: asks for the dataset and labels through `choose`, checks them,
// asks before replacing the recording's files and exports.
void BidsExportClick(UserInterface& ui, const std::function<std::optional<BidsTarget>()>& choose);

}  // namespace lumetra
