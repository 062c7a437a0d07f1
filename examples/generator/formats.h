// The header lines and data rows of each device's file.
#pragma once

#include <cstdint>

#include "calendar.h"
#include "channel.h"
#include "generate.h"
#include "session.h"
#include "text_out.h"

namespace lumetra::gen {

// A date and a time of day.
struct Stamp {
  CivilDate date;
  int hour, minute, second;
};

// Seconds since 1970-01-01 and back.
std::int64_t SecondsOf(const Stamp& s);
Stamp StampOf(std::int64_t seconds);

// Channels in one file: the wearable device writes one file per channel.
int ChannelsIn(Format format);

struct RowTimes {
  std::int64_t seq;
  std::int64_t elapsed_ms;  // since the first row
  std::int64_t clock_s;     // time of day of the row, seconds
};

void WriteWearableHeader(TextOut& out, const GenOptions& options, const Stamp& start);
void WriteWearableRow(TextOut& out, const RowTimes& t, const SessionSample& s,
                      const ChannelSample& c);

void WriteModelHeader(TextOut& out, const GenOptions& options, const Stamp& start,
                      const Stamp& end);
// `c` holds ChannelsIn(format) channels.
void WriteModelRow(TextOut& out, Format format, const RowTimes& t, const SessionSample& s,
                   const ChannelSample* c);

}  // namespace lumetra::gen
