// Which columns Save writes: shared with the exports that carry the same selection.
#pragma once

#include "store/store.h"

namespace lumetra {

enum class Extension { kZizi, kSecondPair, kNone };

struct Layout {
  bool average;       // display mode "Average"
  bool differential;  // data mode "Differential"
  Extension ext;
  int channels[kChannels];
  int channel_count;
};

// From the display controls and the recording header as they are now.
Layout CurrentLayout();

}  // namespace lumetra
