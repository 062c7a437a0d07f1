/*
 * Builds the ExportPlan that the SNIRF and BIDS writers share, from the global store: the current
 * Layout, nominal optode positions, the measurements of each data block and the stims made from
 * the marks. Each measurement names a DataBuf block and series plus a scale, so the writers read
 * values through ExportColumn and not through the layout. Groups are numbered 1..n as sources;
 * each long detector shares its source's number, and short detectors are numbered after all the
 * long ones. AsciiText and DeviceModel supply the strings the writers embed.
 */
#include "interop/export_plan.h"

#include <algorithm>

#include "store/store.h"

namespace lumetra {

namespace {

constexpr double kPerMilli = 1000;  // the device's mM to M

// Adds two measurements for one pair: HbO at wavelength index 1 and HbR at index 2, named, for
// example, "S1_D1 hbo" and "S1_D1 hbr", each divided by kPerMilli.
void AddPair(ExportPlan& p, int data, int source, int detector, int block, int oxy, int deoxy) {
  const std::string pair = "S" + std::to_string(source) + "_D" + std::to_string(detector);
  p.data[data].push_back(
      {source, detector, 1, "HbO", "M", pair + " hbo", {block, oxy, 1, kPerMilli}});
  p.data[data].push_back(
      {source, detector, 2, "HbR", "M", pair + " hbr", {block, deoxy, 1, kPerMilli}});
}

// The marks of one event number, each start paired with the first end at or after it and
// before the next start; an end with no start before it has nothing to time.
void AddEventStim(std::vector<ExportStim>& out, int n, std::int32_t period_ms) {
  ExportStim stim{std::to_string(n), {}};
  const std::int32_t* starts = StartMark[n];
  const std::int32_t* ends = EndMark[n];
  int e = 0;
  // Start slots are read in order until the first negative one, which ends the list.
  for (int s = 0; s < kMarkSlots && starts[s] >= 0; ++s) {
    const std::int32_t at = starts[s];
    const bool last = s + 1 == kMarkSlots || starts[s + 1] < 0;
    while (e < kMarkSlots && ends[e] >= 0 && ends[e] < at) ++e;
    std::int32_t until = at;
    // An end is taken, and used up, only if it comes before the next start. Otherwise the duration
    // is 0. With starts 10 and 50, end 30 and a 100 ms period, this gives onset 1 s lasting 2 s,
    // then onset 5 s lasting 0 s.
    if (e < kMarkSlots && ends[e] >= 0 && (last || ends[e] < starts[s + 1])) until = ends[e++];
    stim.rows.push_back({RecordSeconds(at, period_ms), RecordSeconds(until - at, period_ms), 1});
  }
  // Event numbers with no start marks add no stim.
  if (!stim.rows.empty()) out.push_back(std::move(stim));
}

}  // namespace

std::vector<ExportStim> MarkStims(std::int32_t period_ms) {
  std::vector<ExportStim> out;
  for (int n = 0; n < kEvents; ++n) AddEventStim(out, n, period_ms);
  ExportStim reset{"reset", {}};
  // Checks block 0's flag in every record; each reset becomes an event of duration 0.
  for (std::int32_t r = 0; r < DataCount; ++r)
    if (DataBuf[r].block[0].flag & kFlagReset)
      reset.rows.push_back({RecordSeconds(r, period_ms), 0, 1});
  if (!reset.rows.empty()) out.push_back(std::move(reset));
  return out;
}

ExportPlan MakeExportPlan() {
  ExportPlan p;
  p.layout = CurrentLayout();
  const Layout& l = p.layout;
  p.records = DataCount;
  p.period_ms = SampleTime;
  p.has_short = l.ext == Extension::kSecondPair;
  // In average mode every channel collapses into one group.
  const int groups = l.average ? 1 : l.channel_count;
  for (int k = 0; k < groups; ++k) {
    // Group k's source is at (80k, 0) and its long detector at (80k+35, 0); for k = 1 that is (80,
    // 0) and (115, 0).
    const double x = k * kGroupPitchMm;
    p.source_pos.push_back({x, 0});
    p.detector_pos.push_back({x + kLongDistanceMm, 0});
  }
  if (p.has_short)
    for (int k = 0; k < groups; ++k)
      p.detector_pos.push_back({k * kGroupPitchMm, kShortDistanceMm});
  for (int k = 0; k < groups; ++k) {
    const int source = l.average ? kAddBlock : l.channels[k];
    // The differential or smoothed copy of the block is chosen to match the display mode.
    const int b = l.differential ? kDiffBlock(source) : kSmoothBlock(source);
    const int s = k + 1;
    AddPair(p, 0, s, s, b, kOxHb35, kDxHb35);
    if (p.has_short) AddPair(p, 0, s, groups + s, b, kOxHb4, kDxHb4);
    const std::string pair = "S" + std::to_string(s) + "_D" + std::to_string(s);
    p.data[1].push_back({s, s, 1, "HbT", "M", pair + " hbt", {b, kToHb35, 1, kPerMilli}});
    // Percent, as Save writes it.
    p.data[1].push_back({s, s, 1, "StO2", "%", pair + " sto2", {b, kStO235, 100, 1}});
    // Only the ZIZI extension fills data[2] and data[3]; otherwise they stay empty.
    if (l.ext == Extension::kZizi) {
      AddPair(p, 2, s, s, b, kOxHbCF, kDxHbCF);
      AddPair(p, 3, s, s, b, kOxHbCS, kDxHbCS);
    }
  }
  p.stims = MarkStims(p.period_ms);
  return p;
}

std::string AsciiText(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    out += '?';
    // The lead byte sets the sequence length. Only following bytes of the form 10xxxxxx are taken
    // with it, so "é" (C3 A9) gives one "?", and a stray continuation byte gives its own "?".
    const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    std::size_t k = 1;
    while (k < len && i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80)
      ++k;
    i += k;
  }
  return out;
}

std::string DeviceModel() {
  // Type -1 is the base model and types 1 to 4 add their digit. Any other type gives an empty
  // name, which NirsJson then leaves out.
  switch (DeviceType) {
    case -1:
      return "Kq70";
    case 1:
    case 2:
    case 3:
    case 4:
      return "Kq70" + std::to_string(DeviceType);
    default:
      return "";
  }
}

}  // namespace lumetra
