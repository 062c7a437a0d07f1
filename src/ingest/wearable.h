// Pieces of the wearable format shared by Open and Open Add.
#pragma once

#include "store/store.h"

namespace lumetra {

inline constexpr std::string_view kWearableStartLine = "??,??,??,,????,";

// Start date-time of a wearable start line (fields 5, 6, 7 of LineBuff). Returns false when
// the fields are too short to hold one.
bool ReadWearableStartTime(double& out);

// The six series of a wearable data row (LineBuff, at least 14 fields) into `block`.
void ReadWearableSeries(CH_DATA_TYPE& block);

}  // namespace lumetra
