// Processing > ZIZI: the loaded channels sent to the separation tool, its components read back
// into the store and shown.
#pragma once

#include <string>
#include <string_view>

#include "store/store.h"
#include "store/user_interface.h"

namespace lumetra {

inline constexpr std::string_view kMsgZiziFailed = "Failed to ZIZI processing.";

enum class ZiziOutcome {
  kToolMissing,      // the tool has gone: the menu item is disabled, nothing is shown
  kNotCreated,       // "Unable to create file.": nothing changed
  kNotWritten,       // "Unable to write file.": nothing changed
  kToolFailed,       // "Failed to ZIZI processing.": the tool failed, was stopped or left no
                     // usable results; the store is unchanged
  kConversionError,  // a result field is not a number: the store is unchanged
  kApplied,          // the components are in the store and shown
};

// HDMSH1Click. The tool lies in `tool_folder`; the exchange files are written into a folder
// of this run's own under `exchange` (see run_folder.h), the tool's working folder.
ZiziOutcome HDMSH1Click(const std::string& tool_folder, const std::string& exchange,
                        UserInterface& ui);

// The channels sent to the tool, in the order of the exchange files' columns.
struct ZiziChannelList {
  int at[kChannels];
  int n;
};

// The part of HDMSH1Click after the tool has ended well: reads odcf.txt, odcs.txt and ks.txt
// from `folder` for the channels `l`, and only when all of them can be taken, puts them into
// the store and shows the components. Reachable on its own so that the reading can be tested
// without starting a process. `busy` is the run's wait cursor, ended before any message.
ZiziOutcome TakeZiziResults(const std::string& folder, const ZiziChannelList& l, BusyCursor& busy,
                            UserInterface& ui);

}  // namespace lumetra
