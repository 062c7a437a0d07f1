/*
 * Checks generator options against what the device readers accept, then writes one synthetic
 * recording. WriteRecording refuses options that OptionsError objects to, opens the file, and
 * hands it to Write. Write builds one Channel for a wearable file or ChannelsIn(format) channels
 * for a model, writes the header, then advances a single Session once per row and feeds that
 * sample to every channel before writing the row. Every channel and the session take the same
 * seed. If writing or closing fails, the file is removed so that no partial recording is left
 * behind.
 */
#include "generate.h"

#include <cstdio>
#include <vector>

#include "calendar.h"
#include "channel.h"
#include "formats.h"
#include "session.h"
#include "text_out.h"

namespace lumetra::gen {

namespace {

constexpr std::int64_t kDayMs = 86400000;
constexpr int kMinModelPeriod = 50, kMaxModelPeriod = 5000;
constexpr long kMaxRows = 1'000'000'000;  // far beyond what the viewer holds; keeps times in range

Stamp StartOf(const GenOptions& o) {
  return {{o.year, o.month, o.day}, o.hour, o.minute, o.second};
}

// Elapsed whole seconds of the last row.
std::int64_t LastElapsedSeconds(const GenOptions& o) {
  // Example: 2000 rows at 37 ms give 1999 * 37 = 73963 ms, which rounds down to 73 s.
  return (static_cast<std::int64_t>(o.rows) - 1) * o.period_ms / 1000;
}

bool Write(const GenOptions& o, std::FILE* file) {
  TextOut out(file);
  const bool wearable = o.format == Format::kWearable;
  const Stamp start = StartOf(o);
  const std::int64_t start_s = SecondsOf(start);
  std::vector<Channel> channels;
  if (wearable) {
    channels.emplace_back(o.seed, o.channel, o.period_ms);
    WriteWearableHeader(out, o, start);
  } else {
    for (int c = 1; c <= ChannelsIn(o.format); ++c) channels.emplace_back(o.seed, c, o.period_ms);
    // The model header carries the end stamp, which is the start plus the last row's whole elapsed
    // seconds. Days and years carry over through the seconds count.
    WriteModelHeader(out, o, start, StampOf(start_s + LastElapsedSeconds(o)));
  }

  // One session is shared by all channels, so every channel sees the same events and physiology.
  // The channels draw only their own tissue response from it.
  Session session(o.seed, o.period_ms);
  std::vector<ChannelSample> samples(channels.size());
  const std::int64_t start_tod = start.hour * 3600 + start.minute * 60 + start.second;
  for (long row = 0; row < o.rows; ++row) {
    const SessionSample& s = session.Next();
    // Every channel advances in every row and in the same order, so the output depends only on the
    // options.
    for (std::size_t c = 0; c < channels.size(); ++c) channels[c].Next(s, samples[c]);
    RowTimes t;
    t.seq = row;
    // The product is 64-bit: up to 1e9 rows times 5000 ms gives 5e12, which overflows 32 bits.
    t.elapsed_ms = static_cast<std::int64_t>(row) * o.period_ms;
    // The models stamp each row with the clock, which passes midnight in a long recording.
    t.clock_s = (start_tod + t.elapsed_ms / 1000) % 86400;
    if (wearable)
      WriteWearableRow(out, t, s, samples[0]);
    else
      WriteModelRow(out, o.format, t, s, samples.data());
  }
  return out.Finish();
}

}  // namespace

std::string OptionsError(const GenOptions& o) {
  const bool wearable = o.format == Format::kWearable;
  if (o.rows < 1 || o.rows > kMaxRows) return "rows must be 1 to " + std::to_string(kMaxRows);
  if (wearable && o.period_ms < 1) return "the period must be at least 1 ms";
  if (!wearable && (o.period_ms < kMinModelPeriod || o.period_ms > kMaxModelPeriod))
    return "the models record with a period of 50 to 5000 ms";
  if (wearable && (o.channel < 1 || o.channel > 8)) return "the channel must be 1 to 8";
  if (!ValidDate({o.year, o.month, o.day}) || o.hour < 0 || o.hour > 23 || o.minute < 0 ||
      o.minute > 59 || o.second < 0 || o.second > 59)
    return "the start is not a date and time of day";
  // Example: 86401 rows at 1000 ms give 86400000 ms, which is not below kDayMs, so they are
  // refused. The suggested limit is 86399999 / 1000 + 1 = 86400 rows.
  if (wearable && (static_cast<std::int64_t>(o.rows) - 1) * o.period_ms >= kDayMs)
    return "the wearable device's elapsed time stays below 24 hours: at most " +
           std::to_string((kDayMs - 1) / o.period_ms + 1) + " rows at " +
           std::to_string(o.period_ms) + " ms";
  // The end year is checked by converting the last row's whole elapsed seconds back to a date.
  if (StampOf(SecondsOf(StartOf(o)) + LastElapsedSeconds(o)).date.year > 9999)
    return "the recording would end after the year 9999";
  return {};
}

bool WriteRecording(const GenOptions& options, const std::string& path) {
  if (!OptionsError(options).empty()) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = Write(options, file);
  // The file is closed even after a failed write. The result is true only when both the writes and
  // the close succeeded.
  ok = std::fclose(file) == 0 && ok;
  // A failed recording is deleted, so callers never find a partial file at the path.
  if (!ok) std::remove(path.c_str());
  return ok;
}

}  // namespace lumetra::gen
