/*
 * Derives the saved columns from the current controls: average/differential mode, the extra column
 * set, and the listed channels.
 */
#include "export/save_layout.h"

#include <algorithm>

#include "store/controls.h"

namespace lumetra {

Layout CurrentLayout() {
  const CONTROLS_TYPE& w = Controls;
  Layout l{};
  l.average = w.DispMode2RadioButton.checked;
  l.differential = w.Mode2RadioButton.checked;
  l.ext = ZiziApplied      ? Extension::kZizi
          : DeviceType < 3 ? Extension::kSecondPair
                           : Extension::kNone;
  for (int c = 0; c < std::min(ChCount, kChannels); ++c)
    if (DeviceType != -1 || w.ChCheckBoxes[c].enabled) l.channels[l.channel_count++] = c;
  return l;
}

}  // namespace lumetra
