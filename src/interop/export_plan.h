// What the exports for the community's tools carry: Save's selection of channels, values and
// modes, laid out as source-detector pairs of a nominal probe, and the marks as timed events.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "export/save_layout.h"

namespace lumetra {

// The recordings carry no optode positions: each exported group gets a source with a long
// detector and, where the surface region is exported, a short one, in a row along x.
inline constexpr double kLongDistanceMm = 35;
inline constexpr double kShortDistanceMm = 8;
inline constexpr double kGroupPitchMm = 80;
// Nominal: the values are haemoglobin already, but readers want the two wavelengths named.
inline constexpr double kWavelengthsNm[2] = {760, 850};

// One exported series: DataBuf[r].block[block].val[series] * mul / div.
struct ExportColumn {
  int block, series;
  double mul, div;
};

struct ExportMeasurement {
  int source, detector;  // 1-based
  int wavelength_index;  // 1 or 2
  std::string label;     // dataTypeLabel
  std::string unit;      // dataUnit
  std::string name;      // the channel name readers give it, "S1_D1 hbo"
  ExportColumn column;
};

struct ExportStim {
  std::string name;
  std::vector<std::array<double, 3>> rows;  // onset, duration, amplitude (s, s, 1)
};

struct ExportPlan {
  Layout layout{};
  std::vector<std::array<double, 2>> source_pos, detector_pos;  // mm
  bool has_short = false;
  // data1 HbO/HbR of every pair; data2 HbT and StO2 of the long pairs; after ZIZI, data3 and
  // data4 the brain and surface components on the long pairs (both empty otherwise).
  std::vector<ExportMeasurement> data[4];
  std::vector<ExportStim> stims;
  std::int32_t records = 0;
  std::int32_t period_ms = 0;
};

// From the store and the display controls as they are now (GetSettings must have run).
ExportPlan MakeExportPlan();

// Element i of the time vector every exported series shares, in seconds: records are evenly
// spaced by the sampling period, as the graphs place them.
// Whole milliseconds first, so that 3 records at 100 ms are 0.3 s and not 0.30000000000000004.
inline double RecordSeconds(std::int32_t i, std::int32_t period_ms) {
  return static_cast<double>(i) * period_ms / 1000.0;
}

// The device model the header names ("Kq70", "Kq701" .. "Kq704"), or empty.
std::string DeviceModel();

// Event marks as stims: one per event number with marks, onset at the start mark and the
// duration to its end mark; reset marks as "reset" of duration 0.
std::vector<ExportStim> MarkStims(std::int32_t period_ms);

// 7-bit text for the exported strings: each other character (a UTF-8 sequence counts as one)
// becomes "?", as in Save's file.
std::string AsciiText(std::string_view s);

}  // namespace lumetra
