// Wearable-device rows: one channel per file, named with the period in the 4th line.
#include <string_view>

#include "ingest/convert.h"
#include "ingest/parsers.h"
#include "ingest/row_rules.h"
#include "ingest/wearable.h"
#include "store/store.h"

namespace lumetra {

namespace {

// DataRow requires cn of at least 13, so fields 0 to 13 exist.
constexpr int kMinFields = 14;

// Fields of a data row.
constexpr int kEventField = 0, kTimeField = 1, kSeqField = 2, kGxField = 3;
constexpr int kOxHb35Field = 6, kDxHb35Field = 7, kToHb35Field = 8, kOxHb4Field = 9,
              kDxHb4Field = 10, kStO2Field = 12;

// Elapsed time of field 1; the seconds run to the next comma (or the end of the line).
double ElapsedTime() {
  // The fast PlainClockDays path comes first. Otherwise hours and minutes run to a ':' and seconds
  // to the next ','. For example, "12:3:45" fails the fast form and yields 12, 3 and 45, which is
  // (43200 + 180 + 45) / 86400 days.
  const LINE_BUFF_TYPE& lb = LineBuff;
  const std::string_view s = lb.str;
  const std::size_t limit = static_cast<std::size_t>(lb.pos[kTimeField + 1]);
  if (double days; PlainClockDays(lb.Field(kTimeField), days)) return days;
  int parts[3] = {0, 0, 0};
  std::size_t at = static_cast<std::size_t>(lb.pos[kTimeField]);
  for (int k = 0; k < 3 && at < limit; ++k) {
    std::size_t sep = s.find(k < 2 ? ':' : ',', at);
    // A missing ':' leaves the remaining parts at 0. Without a ',' the seconds run to the end of
    // the line.
    if (sep == std::string_view::npos) {
      if (k < 2) break;
      sep = s.size();
    }
    // StrToInt throws on anything but digits, so "03.5" seconds end the read.
    parts[k] = StrToInt(s.substr(at, sep - at));
    at = sep + 1;
  }
  return EncodeTime(parts[0], parts[1], parts[2], lb.Field(kTimeField));
}

// Strips every byte at or below space, including CR and other control characters, from both ends.
std::string_view TrimControls(std::string_view t) {
  while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ') t.remove_prefix(1);
  while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ') t.remove_suffix(1);
  return t;
}

// "START" or "END", one separator character, then the event number up to the field's end.
void EventKeyword(std::size_t keyword_end, std::size_t field_end,
                  std::int32_t (&table)[kEvents][kMarkSlots]) {
  // With nothing after the keyword and its separator, AddMark receives 0.
  long n = 0;
  const std::size_t number = keyword_end + 1;
  if (number < field_end) {
    const std::string_view text = TrimControls(LineBuff.str.substr(number, field_end - number));
    if (!text.empty()) n = StrToInt(text);
  }
  AddMark(table, n);
}

// Field 0 is scanned one position at a time, so a single field can carry several keywords, and
// each one is handled. Only the keyword itself is skipped, so the event number's digits are
// scanned again but match nothing.
void EventColumn() {
  const LINE_BUFF_TYPE& lb = LineBuff;
  const std::string_view s = lb.str;
  const std::size_t start = static_cast<std::size_t>(lb.pos[kEventField]);
  const std::size_t len = static_cast<std::size_t>(lb.len[kEventField]);
  std::size_t k = 0;
  while (k < len) {
    const std::size_t at = start + k;
    if (s.substr(at, 5) == "RESET") {
      CurData.block[0].flag = kFlagReset;
      k += 5;
    } else if (s.substr(at, 5) == "START") {
      EventKeyword(at + 5, start + len, StartMark);
      k += 5;
    } else if (s.substr(at, 3) == "END") {
      EventKeyword(at + 3, start + len, EndMark);
      k += 3;
    } else {
      k += 1;
    }
  }
}

bool DataRow() {
  const LINE_BUFF_TYPE& lb = LineBuff;
  if (lb.cn < kMinFields - 1) return true;
  if (FileCh < 1 || FileCh > kChannels) return true;  // the 4th line guarantees it
  CurData.time = ElapsedTime();
  // On the pipeline's reading thread EndTime is not written. The value is noted for TakeParsed to
  // apply when the line comes up in its turn.
  if (ParsingAhead) {
    ParsingAhead->end_time = true;
    ParsingAhead->end_time_value = StartTime + CurData.time;
  } else {
    EndTime = StartTime + CurData.time;
  }
  // The sequence field must hold an integer. An empty field makes StrToInt throw.
  CurData.seq = StrToInt(lb.Field(kSeqField));
  CurData.gx = ValueOrZero(lb.Field(kGxField));
  CurData.gy = ValueOrZero(lb.Field(kGxField + 1));
  CurData.gz = ValueOrZero(lb.Field(kGxField + 2));
  // Cleared before EventColumn, so a reset flag belongs only to the row that carries "RESET".
  CurData.block[0].flag = 0;
  EventColumn();
  ReadWearableSeries(CurData.block[FileCh - 1]);
  return false;
}

bool WearableModelLine() {
  const LINE_BUFF_TYPE& lb = LineBuff;
  // Bad unless field 0 is "ch" and field 11 is "Kq70". Checking cn first guarantees that field 11
  // exists.
  return !(lb.Field(0) == "ch" && lb.cn >= 11 && lb.Field(11) == "Kq70");
}

bool WearableChannelLine() {
  const LINE_BUFF_TYPE& lb = LineBuff;
  // Field 0 is the channel and field 1 the period. Either one empty reads as 0 and makes the line
  // bad.
  FileCh = IntOrZero(lb.Field(0));
  SampleTime = lb.cn >= 1 ? IntOrZero(lb.Field(1)) : 0;
  if (FileCh < 1 || FileCh > kChannels || SampleTime == 0) return true;
  // The channel count becomes the channel number, so the stored channels reach this file's
  // channel.
  ChCount = FileCh;
  return false;
}

}  // namespace

bool ReadWearableStartTime(double& out) {
  const LINE_BUFF_TYPE& lb = LineBuff;
  // Fields 5, 6 and 7 must each hold at least four characters.
  if (lb.cn < 7 || lb.len[5] < 4 || lb.len[6] < 4 || lb.len[7] < 4) return false;
  const std::string_view s = lb.str;
  DateTimeParts p;
  int* const targets[6] = {&p.year, &p.month, &p.day, &p.hour, &p.minute, &p.second};
  // Year, month and hour start at their field; the others just after the previous "?".
  const int field_of_part[6] = {5, 6, -1, 7, -1, -1};
  std::size_t at = 0;
  // Each part ends at the next '?'. Year, month and hour start at their own fields, while day,
  // minute and second follow the previous '?'. A missing '?' stops the loop and leaves the later
  // parts as DateTimeParts holds them.
  for (int k = 0; k < 6; ++k) {
    if (field_of_part[k] >= 0) at = static_cast<std::size_t>(lb.pos[field_of_part[k]]);
    const std::size_t q = s.find('?', at);
    if (q == std::string_view::npos) break;
    *targets[k] = StrToInt(s.substr(at, q - at));
    at = q + 1;
  }
  // The text named in an error message runs from field 5 through the end of field 7.
  out = EncodeDateTime(p, s.substr(lb.pos[5], lb.pos[7] + lb.len[7] - lb.pos[5]));
  return true;
}

void ReadWearableSeries(CH_DATA_TYPE& blk) {
  const LINE_BUFF_TYPE& lb = LineBuff;
  blk.val[kOxHb35] = ValueOrZero(lb.Field(kOxHb35Field));
  blk.val[kDxHb35] = ValueOrZero(lb.Field(kDxHb35Field));
  blk.val[kToHb35] = ValueOrZero(lb.Field(kToHb35Field));
  // StO2 goes through PercentValue rather than ValueOrZero. Every other series reads an empty
  // field as 0.
  blk.val[kStO235] = PercentValue(lb.Field(kStO2Field));
  blk.val[kOxHb4] = ValueOrZero(lb.Field(kOxHb4Field));
  blk.val[kDxHb4] = ValueOrZero(lb.Field(kDxHb4Field));
}

bool GetColumnKq70() {
  switch (LineBuff.ln) {
    case 1:
      return false;  // any line
    case 2:
      return WearableModelLine();
    case 3:
      return WearableChannelLine();
    case 4:
      return false;  // column titles
    default:
      return DataRow();
  }
}

}  // namespace lumetra
