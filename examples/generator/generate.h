// Writes synthetic recordings that look like real device exports, in every input format.
#pragma once

#include <cstdint>
#include <string>

namespace lumetra::gen {

enum class Format { kWearable, kModel1, kModel2, kModel3, kModel4 };

struct GenOptions {
  Format format = Format::kWearable;
  long rows = 36000;          // data rows
  int period_ms = 100;        // sampling period
  int channel = 1;            // wearable files: the channel the file holds (1..8)
  std::uint32_t seed = 1;     // same seed, same session: companion files share events
  // Start of the recording.
  int year = 2021, month = 3, day = 4, hour = 5, minute = 6, second = 7;
};

// Writes the recording; false when the file cannot be written.
bool WriteRecording(const GenOptions& options, const std::string& path);

}  // namespace lumetra::gen
