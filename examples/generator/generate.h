// Writes synthetic recordings that look like real device exports, in every input format.
#pragma once

#include <cstdint>
#include <string>

namespace lumetra::gen {

enum class Format { kWearable, kModel1, kModel2, kModel3, kModel4 };

struct GenOptions {
  Format format = Format::kWearable;
  long rows = 36000;       // data rows
  int period_ms = 100;     // sampling period
  int channel = 1;         // wearable files: the channel the file holds (1..8)
  std::uint32_t seed = 1;  // same seed, same session: companion files share events
  // Start of the recording.
  int year = 2021, month = 3, day = 4, hour = 5, minute = 6, second = 7;
};

// Why the options describe no recording the readers would load (a wearable file must end
// within 24 hours of elapsed time, a model's period is 50 to 5000 ms, ...), or empty.
std::string OptionsError(const GenOptions& options);

// Writes the recording; false when the file cannot be written or OptionsError objects.
bool WriteRecording(const GenOptions& options, const std::string& path);

}  // namespace lumetra::gen
