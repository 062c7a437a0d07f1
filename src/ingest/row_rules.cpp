/*
 * Checks and reads the current input line held in LineBuff: header lines for a date, the channel
 * list or a keyword, and model data rows that fill CurData. Each Bad* check returns true for a
 * line it rejects and false after storing what it read. Date and time parts are found by searching
 * for separators in the whole line text from a field's start position, not within one field.
 * ParseModelRow clears the channel flags, lets ScanEventField set the reset flag and the marks,
 * then ORs in error bits and stores the values; ChCount, set by BadChannelLine, caps how many
 * channels it fills.
 */
#include "ingest/row_rules.h"

#include <algorithm>

namespace lumetra {

namespace {

std::string_view Str() { return LineBuff.str; }

}  // namespace

// Takes the first field whose span from pos to pos+len, end included, holds `index` and returns
// from `index` to that field's end; for example, pos 4, len 6 and index 7 give 3 characters.
std::string_view FieldTextFrom(int index) {
  const LINE_BUFF_TYPE& lb = LineBuff;
  // cn is the index of the last field, so there are cn+1 fields.
  for (int i = 0; i <= lb.cn; ++i)
    if (index >= lb.pos[i] && index <= lb.pos[i] + lb.len[i])
      return lb.str.substr(index, lb.pos[i] + lb.len[i] - index);
  // No field holds `index`: the rest of the line, with the start clamped so that an index past the
  // end gives an empty view instead of making substr throw.
  return lb.str.substr(std::min<std::size_t>(index, lb.str.size()));
}

// Trace with the first-form separators on "2021/03/04 05:06:07": the parts are 2021, 03, 04, 05
// and 06, and with no ',' the seconds run to the line end and give 07. Parts that are never
// reached stay 0.
DateTimeParts ReadDateParts(int index, const char (&seps)[6], bool seconds_to_end) {
  const std::string_view s = Str();
  int parts[6] = {0, 0, 0, 0, 0, 0};
  std::size_t at = static_cast<std::size_t>(index);
  for (int k = 0; k < 6; ++k) {
    std::size_t sep = at <= s.size() ? s.find(seps[k], at) : std::string_view::npos;
    if (sep == std::string_view::npos) {
      // A break leaves this part and every later one at 0.
      if (!(k == 5 && seconds_to_end) || at > s.size()) break;
      sep = s.size();
    }
    parts[k] = StrToInt(s.substr(at, sep - at));
    at = sep + 1;
  }
  return DateTimeParts{parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]};
}

bool BadDateLine(std::string_view keyword, bool second_form, double& out) {
  static constexpr char kFirstForm[6] = {'/', '/', ' ', ':', ':', ','};
  static constexpr char kSecondForm[6] = {'?', '?', '?', '?', '?', '?'};
  const LINE_BUFF_TYPE& lb = LineBuff;
  // When field 1 holds text, the keyword stands alone in field 0 and the date is field 1;
  // otherwise the date follows the keyword inside field 0.
  const int date_field = (lb.cn >= 1 && lb.len[1] > 0) ? 1 : 0;
  // "yyyy/mm/dd" alone is 10 characters, so the field must be longer than that to reach the time.
  if (lb.len[date_field] <= 10) return true;
  const std::string_view f0 = lb.Field(0);
  int start;
  bool first;
  if (StartsWith(f0, keyword)) {
    first = true;
    // Field 0 starts at 0, so the keyword's length is the position just after it.
    start = date_field == 1 ? lb.pos[1] : static_cast<int>(keyword.size());
  } else if (second_form && StartsWith(f0, "??????")) {
    first = false;
    start = date_field == 1 ? lb.pos[1] : 6;
  } else {
    return true;
  }
  // Only the first form lets the seconds run to the line end when the ',' is missing.
  const DateTimeParts p = ReadDateParts(start, first ? kFirstForm : kSecondForm, first);
  out = EncodeDateTime(p, FieldTextFrom(start));
  return false;
}

bool BadChannelLine(int count) {
  const LINE_BUFF_TYPE& lb = LineBuff;
  int found = 0;
  for (int i = 0; i <= lb.cn; ++i)
    if (StartsWith(lb.Field(i), "CH")) ++found;
  // Any other count, higher or lower, rejects the line; ChCount changes only when the count
  // matches.
  if (found != count) return true;
  ChCount = count;
  return false;
}

bool BadHeaderLine(int min_fields, std::initializer_list<std::string_view> words) {
  const LINE_BUFF_TYPE& lb = LineBuff;
  // Needs cn+1 >= min_fields. With an empty `words` list, every line is rejected.
  if (lb.cn < min_fields - 1) return true;
  for (std::string_view w : words)
    if (lb.Field(0) == w) return false;
  return true;
}

double FirstFieldTime() {
  const std::string_view s = Str();
  const std::size_t end0 = static_cast<std::size_t>(LineBuff.len[0]);  // field 0 starts at 0
  static constexpr char kSeps[3] = {':', ':', ','};
  // A time in the form PlainClockDays accepts wins; otherwise the "hh:nn:ss" parts are read,
  // ending at ':', ':' and ','.
  if (double days; PlainClockDays(LineBuff.Field(0), days)) return days;
  int parts[3] = {0, 0, 0};
  std::size_t at = 0;
  for (int k = 0; k < 3; ++k) {
    if (at >= end0) break;
    std::size_t sep = s.find(kSeps[k], at);
    if (sep == std::string_view::npos) {
      // Only the seconds may lack their ',' and then run to the line end; for field 0 "01:02:03"
      // the parts are 1, 2 and 3.
      if (k != 2) break;
      sep = s.size();
    }
    parts[k] = StrToInt(s.substr(at, sep - at));
    at = sep + 1;
  }
  return EncodeTime(parts[0], parts[1], parts[2], LineBuff.Field(0));
}

void ScanEventField(std::string_view field) {
  std::size_t j = 0;
  while (j < field.size()) {
    const char c = field[j];
    if (c == 'R') {
      // Sets block 0's flag outright, which is why ParseModelRow clears the flags before calling
      // this.
      CurData.block[0].flag = kFlagReset;
      j += 1;
    } else if ((c == 'S' || c == 'E') && j + 1 < field.size()) {
      // Reads exactly one character after S or E, so "S12" marks event 1 and the '2' is then
      // skipped. An S or E at the end of the field is passed over.
      const std::int32_t n = StrToInt(field.substr(j + 1, 1));
      AddMark(c == 'S' ? StartMark : EndMark, n);
      j += 2;
    } else {
      j += 1;
    }
  }
}

bool ParseModelRow(const ModelRowLayout& layout) {
  const LINE_BUFF_TYPE& lb = LineBuff;
  if (lb.cn < layout.min_fields - 1) return true;
  CurData.time = FirstFieldTime();
  CurData.seq = StrToInt(lb.Field(1));
  CurData.gx = ValueOrZero(lb.Field(3));
  CurData.gy = ValueOrZero(lb.Field(4));
  CurData.gz = ValueOrZero(lb.Field(5));
  // Every model row layout holds at least two channels; a channel count from the header
  // never reaches past the groups the minimum field count guarantees.
  const int channels = std::min<int>(ChCount, (layout.min_fields - 7) / layout.width);
  // The flags are cleared before the scan so the reset it writes to block 0 survives; the error
  // bits below are ORed on top.
  for (int c = 0; c < channels; ++c) CurData.block[c].flag = 0;
  ScanEventField(lb.Field(6));
  for (int c = 0; c < channels; ++c) {
    // Group c starts at field 7 + width*c; for example, with width 12, channel 1 starts at field
    // 19.
    const int b = 7 + layout.width * c;
    const int v = b + layout.values_offset;
    CH_DATA_TYPE& blk = CurData.block[c];
    blk.flag |= ErrorBit(lb.Field(b), kFlagError1);
    if (layout.has_second_group) blk.flag |= ErrorBit(lb.Field(b + 1), kFlagError2);
    blk.val[kOxHb35] = ValueOrZero(lb.Field(v));
    blk.val[kDxHb35] = ValueOrZero(lb.Field(v + 1));
    blk.val[kToHb35] = ValueOrZero(lb.Field(v + 2));
    blk.val[kStO235] = PercentValue(lb.Field(v + 3));
    if (layout.has_second_group) {
      blk.val[kOxHb4] = ValueOrZero(lb.Field(v + 4));
      blk.val[kDxHb4] = ValueOrZero(lb.Field(v + 5));
    }
  }
  return false;
}

}  // namespace lumetra
