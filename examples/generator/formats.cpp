/*
 * Writes the text of the generated recordings in two layouts. The wearable layout has its own
 * header and one channel per file. The model layout takes its channel count and column groups from
 * LayoutOf. Each header writer lays out the column names, and the matching row writer emits one
 * sample's fields in the same order. SecondsOf and StampOf convert stamps to and from whole
 * seconds.
 */
#include "formats.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace lumetra::gen {

namespace {

// Shift-JIS labels and date units of the wearable device's first lines.
constexpr std::string_view kMeasurement = "\x91\xaa\x92\xe8";                    // 測定
constexpr std::string_view kRecord = "\x8b\x4c\x98\x5e";                         // 記録
constexpr std::string_view kDateTime = "\x93\xfa\x8e\x9e";                       // 日時
constexpr std::string_view kStartDateTime = "\x8a\x4a\x8e\x6e\x93\xfa\x8e\x9e";  // 開始日時
constexpr std::string_view kSubject = "\x94\xed\x8c\xb1\x8e\xd2";                // 被験者
constexpr std::string_view kYear = "\x94\x4e", kMonth = "\x8c\x8e", kDay = "\x93\xfa";
constexpr std::string_view kHour = "\x8e\x9e", kMinute = "\x95\xaa", kSecond = "\x95\x62";

constexpr std::int64_t kDay_s = 86400;
// Seven leading fields, counted 1+1+1+3+1, so a model's first channel label lands on field 7,
// counting from 0.
constexpr int kFirstGroupField = 7;  // after time, sequence, milliseconds, accelerations, event

struct ModelLayout {
  const char* model;  // the key the S/N field begins with
  int channels;
  bool second_group;
  bool level_column;  // model 1 writes the detected light level before the values
  // Eight columns per channel with the second group (two error flags, four first-group values, two
  // second-group ones) and five without, plus one for LEVEL; model 1 therefore has 9.
  int GroupWidth() const { return (second_group ? 8 : 5) + (level_column ? 1 : 0); }
};

// Formats not listed as models, the wearable included, fall through to one channel with a second
// group.
ModelLayout LayoutOf(Format format) {
  switch (format) {
    case Format::kModel1:
      return {"Kq701", 4, true, true};
    case Format::kModel2:
      return {"Kq702", 5, true, false};
    case Format::kModel3:
      return {"Kq703", 2, false, false};
    case Format::kModel4:
      return {"Kq704", 2, false, false};
    case Format::kWearable:
      break;
  }
  return {"Kq70", 1, true, false};
}

// Writes only the tens and units digits, so v must lie in 0 to 99.
void TwoDigits(TextOut& out, int v) {
  out.Char(static_cast<char>('0' + v / 10));
  out.Char(static_cast<char>('0' + v % 10));
}

// yyyy/mm/dd hh:mm:ss
void DateTimeText(TextOut& out, const Stamp& s) {
  char text[32];
  // n is the formatted length, 19 characters for four-digit years, well within the buffer.
  const int n = std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", s.date.year,
                              s.date.month, s.date.day, s.hour, s.minute, s.second);
  out.Text(std::string_view(text, static_cast<std::size_t>(n)));
}

void Accelerations(TextOut& out, const SessionSample& s) {
  // Accelerations are scaled by 100 and rounded, so 0.987 is passed as 99 for two decimals.
  out.Fixed(std::llround(s.gx * 100), 2);
  out.Char(',');
  out.Fixed(std::llround(s.gy * 100), 2);
  out.Char(',');
  out.Fixed(std::llround(s.gz * 100), 2);
}

// Writes its own leading comma, which is why callers add none after the field before the first
// value.
void Value(TextOut& out, std::int64_t q) {
  out.Char(',');
  out.Fixed(q, 4);
}

}  // namespace

std::int64_t SecondsOf(const Stamp& s) {
  return DaysFromCivil(s.date) * kDay_s + s.hour * 3600 + s.minute * 60 + s.second;
}

Stamp StampOf(std::int64_t seconds) {
  // Floor division for negative seconds: -1 gives days = -86400/86400 = -1 and tod = 86399, the
  // last second of the previous day.
  const std::int64_t days = (seconds >= 0 ? seconds : seconds - (kDay_s - 1)) / kDay_s;
  const int tod = static_cast<int>(seconds - days * kDay_s);
  return {CivilFromDays(days), tod / 3600, tod / 60 % 60, tod % 60};
}

int ChannelsIn(Format format) { return LayoutOf(format).channels; }

void WriteWearableHeader(TextOut& out, const GenOptions& options, const Stamp& start) {
  // The first line holds the start date and time as digits, each part followed by its unit label.
  out.Text(kMeasurement);
  out.Char(',');
  out.Text(kRecord);
  out.Char(',');
  out.Text(kDateTime);
  out.Text(",,");
  out.Text(kStartDateTime);
  out.Char(',');
  char year[8];
  const int n = std::snprintf(year, sizeof year, "%04d", start.date.year);
  out.Text(std::string_view(year, static_cast<std::size_t>(n)));
  out.Text(kYear);
  out.Char(',');
  TwoDigits(out, start.date.month);
  out.Text(kMonth);
  TwoDigits(out, start.date.day);
  out.Text(kDay);
  out.Char(',');
  TwoDigits(out, start.hour);
  out.Text(kHour);
  TwoDigits(out, start.minute);
  out.Text(kMinute);
  TwoDigits(out, start.second);
  out.Text(kSecond);
  out.EndLine();

  out.Text(kSubject);
  out.Text(",S001");
  out.EndLine();
  out.Text("ch,period[ms],,,,,,,,,,Kq70");
  out.EndLine();
  // The fourth line gives the channel number and period that the third line names.
  out.Int(options.channel);
  out.Char(',');
  out.Int(options.period_ms);
  out.EndLine();
  out.Text(
      "EVENT,TIME,SEQ,ACC-X[G],ACC-Y[G],ACC-Z[G],OXHb-35[mM],DXHb-35[mM],TOHb-35[mM],"
      "OXHb-4[mM],DXHb-4[mM],TOHb-4[mM],StO2-35[%],PULSE[bpm]");
  out.EndLine();
}

void WriteWearableRow(TextOut& out, const RowTimes& t, const SessionSample& s,
                      const ChannelSample& c) {
  switch (s.event.kind) {
    case EventKind::kReset:
      out.Text("RESET");
      break;
    case EventKind::kStart:
      out.Text("START ");
      out.Int(s.event.number);
      break;
    case EventKind::kEnd:
      out.Text("END ");
      out.Int(s.event.number);
      break;
    case EventKind::kNone:
      break;
  }
  out.Char(',');
  // The clock is given whole seconds: 12345 ms elapsed passes 12.
  out.Clock(t.elapsed_ms / 1000);
  out.Char(',');
  out.Int(t.seq);
  out.Char(',');
  Accelerations(out, s);
  Value(out, c.ox);
  Value(out, c.dx);
  Value(out, c.to);
  Value(out, c.ox4);
  Value(out, c.dx4);
  Value(out, c.to4);
  out.Char(',');
  out.Fixed(c.sto2, 2);
  out.Char(',');
  out.Int(s.pulse_rate);
  out.EndLine();
}

void WriteModelHeader(TextOut& out, const GenOptions& options, const Stamp& start,
                      const Stamp& end) {
  const ModelLayout layout = LayoutOf(options.format);
  if (options.format == Format::kModel1) {
    // Model 1 names itself by its start line, which also carries the period.
    out.Text("START,");
    DateTimeText(out, start);
    out.Text(",RATE,");
    out.Int(options.period_ms);
    out.EndLine();
  } else {
    out.Text("S/N,");
    out.Text(layout.model);
    out.Char('-');
    char serial[8];
    // The serial is the seed's last five decimal digits, zero-padded: seed 1234567 gives 34567 and
    // seed 42 gives 00042. The modulo keeps it within the 8-byte buffer.
    std::snprintf(serial, sizeof serial, "%05u", static_cast<unsigned>(options.seed % 100000));
    out.Text(serial);
    out.Text(",RATE,");
    out.Int(options.period_ms);
    out.EndLine();
    out.Text("START,");
    DateTimeText(out, start);
    out.EndLine();
  }
  out.Text("END,");
  DateTimeText(out, end);
  out.EndLine();

  // Each channel's label stands over its group's first column.
  int field = 0;
  for (int c = 0; c < layout.channels; ++c) {
    // field counts the commas written so far; commas are added until it reaches this channel's
    // first column, so model 1's CH2 follows 7 + 9 = 16 commas.
    for (const int first = kFirstGroupField + layout.GroupWidth() * c; field < first; ++field)
      out.Char(',');
    out.Text("CH");
    out.Int(c + 1);
  }
  out.EndLine();

  out.Text("TIME,SEQ,MSEC,ACC-X[G],ACC-Y[G],ACC-Z[G],EVENT");
  for (int c = 0; c < layout.channels; ++c) {
    // Per-channel column names in the order WriteModelRow writes them; TOHb-4 has no column here.
    out.Text(layout.second_group ? ",ERR-35,ERR-4" : ",ERR");
    if (layout.level_column) out.Text(",LEVEL");
    out.Text(",OXHb-35[mM],DXHb-35[mM],TOHb-35[mM],StO2-35[%]");
    if (layout.second_group) out.Text(",OXHb-4[mM],DXHb-4[mM]");
  }
  out.EndLine();
}

void WriteModelRow(TextOut& out, Format format, const RowTimes& t, const SessionSample& s,
                   const ChannelSample* c) {
  // c must point to layout.channels samples, one per channel in channel order.
  const ModelLayout layout = LayoutOf(format);
  out.Clock(t.clock_s);
  out.Char(',');
  out.Int(t.seq);
  out.Char(',');
  out.Int(t.elapsed_ms);
  out.Char(',');
  Accelerations(out, s);
  out.Char(',');
  switch (s.event.kind) {
    case EventKind::kReset:
      out.Char('R');
      break;
    case EventKind::kStart:
      out.Char('S');
      out.Int(s.event.number);
      break;
    case EventKind::kEnd:
      out.Char('E');
      out.Int(s.event.number);
      break;
    case EventKind::kNone:
      break;
  }
  for (int k = 0; k < layout.channels; ++k) {
    const ChannelSample& ch = c[k];
    // An error flag writes E; otherwise the field stays empty.
    out.Text(ch.error1 ? ",E" : ",");
    if (layout.second_group) out.Text(ch.error2 ? ",E" : ",");
    if (layout.level_column) {
      out.Char(',');
      out.Int(ch.level);
    }
    Value(out, ch.ox);
    Value(out, ch.dx);
    Value(out, ch.to);
    out.Char(',');
    out.Fixed(ch.sto2, 2);
    if (layout.second_group) {
      Value(out, ch.ox4);
      Value(out, ch.dx4);
    }
  }
  out.EndLine();
}

}  // namespace lumetra::gen
