// GetColumn: the field split, the recognition of a file's header line and the dispatch of
// every later line to the row parser of the recognised format.
#include <algorithm>
#include <string_view>

#include "ingest/convert.h"
#include "ingest/line_reader.h"
#include "ingest/parsers.h"
#include "ingest/row_rules.h"
#include "ingest/wearable.h"
#include "store/store.h"

namespace lumetra {

namespace {

// The four bits a header line can earn: 1 is set at once, 2 for the serial or date, 4 for the
// "RATE" label, 8 for a period inside the range below. A line is good only when all four are set.
constexpr unsigned kAllFlags4 = 1 | 2 | 4 | 8;
// Inclusive bounds for a sampling period. A value outside them leaves SampleTime as it was and bit
// 8 unset.
constexpr int kMinPeriod = 50, kMaxPeriod = 5000;

// Device line: "S/N", the model's serial text, "RATE", the period.
bool DeviceLine() {
  // Returns true for a bad line. Field 1 must hold at least two characters, and its first five
  // pick the model: "Kq703-0042" gives key "Kq703" and type 3. "Kq70" matches only a serial of
  // exactly those four characters.
  const LINE_BUFF_TYPE& lb = LineBuff;
  unsigned flags = 1;
  bool known = false;
  if (lb.len[1] >= 2) {
    DeviceID = std::string(lb.Field(1));
    const std::string_view key = std::string_view(DeviceID).substr(0, 5);
    struct Model {
      std::string_view key;
      int type;
    };
    static constexpr Model kModels[] = {
        {"Kq701", 1}, {"Kq702", 2}, {"Kq703", 3}, {"Kq704", 4}, {"Kq70", -1}};
    DeviceType = 0;
    for (const Model& m : kModels)
      if (key == m.key) {
        DeviceType = m.type;
        known = true;
      }
    flags |= 2;
  }
  if (lb.Field(2) == "RATE") flags |= 4;
  if (lb.len[3] >= 2) {
    const std::int32_t v = StrToInt(lb.Field(3));
    if (v >= kMinPeriod && v <= kMaxPeriod) {
      SampleTime = v;
      flags |= 8;
    }
  }
  // A line with all four bits is still bad when the serial names no listed model.
  return !(flags == kAllFlags4 && known);
}

// Model-1 start line, "START..." or its double-byte form "??????...".
bool ModelOneStartLine(bool second_form) {
  static constexpr char kFirstForm[6] = {'/', '/', ' ', ':', ':', ','};
  static constexpr char kSecondForm[6] = {'?', '?', '?', '?', '?', '?'};
  const LINE_BUFF_TYPE& lb = LineBuff;
  unsigned flags = 1;
  // The date is read only when field 0 or field 1 has at least ten characters.
  if (lb.len[0] >= 10 || lb.len[1] >= 10) {
    const int label = second_form ? 6 : 5;
    // With field 3 empty, the date follows the label directly (five or six characters). Otherwise
    // it begins at field 1.
    const int start = lb.len[3] == 0 ? label : lb.pos[1];
    const DateTimeParts p =
        ReadDateParts(start, second_form ? kSecondForm : kFirstForm, !second_form);
    // EncodeDateTime throws ConvertError for an impossible date or time.
    StartTime = EncodeDateTime(p, FieldTextFrom(start));
    DeviceType = 1;
    DeviceID = "Kq701";
    flags |= 2;
  }
  // Same range rule as DeviceLine, applied to the field after "RATE".
  auto take_period = [&](int field) {
    if (lb.len[field] >= 2) {
      const std::int32_t v = StrToInt(lb.Field(field));
      if (v >= kMinPeriod && v <= kMaxPeriod) {
        SampleTime = v;
        flags |= 8;
      }
    }
  };
  if (lb.Field(2) == "RATE") {
    flags |= 4;
    take_period(3);
  } else if (lb.Field(1) == "RATE") {
    flags |= 4;
    take_period(2);
  }
  return flags != kAllFlags4;
}

// Wearable start line: "??,??,??,,????," then year, month/day and time.
bool WearableStartLine() {
  unsigned flags = 1;
  double start = 0;
  // ReadWearableStartTime returns false when fields 5 to 7 are missing or short, which leaves bit
  // 2 unset and the line bad.
  if (ReadWearableStartTime(start)) {
    StartTime = start;
    DeviceType = -1;
    DeviceID = "Kq70";
    flags |= 2;
  }
  return flags != (1u | 2u);
}

// Conditions line of a processing-result file.
bool ConditionsLine() {
  const LINE_BUFF_TYPE& lb = LineBuff;
  bool bad = false;
  // This is set before any check, so later lines go to GetColumnProc even when this line proves
  // bad.
  IsProcFile = true;
  Condition.source = std::string(lb.Field(1));
  Condition.dispmode = lb.Field(2) == "COMP" ? 0 : 1;
  Condition.mode = lb.Field(3) == "NORM" ? 0 : 1;
  // The arithmetic runs in 64 bits so that the extremes of int32 cannot overflow. Division
  // truncates toward zero: 0, 1 and 2 give 0, 11 gives 5, and 13 gives 6, which is bad.
  const std::int64_t ave = (static_cast<std::int64_t>(StrToInt(lb.Field(4))) - 1) / 2;
  if (ave < 0 || ave > 5) bad = true;
  // The clamp keeps the stored value small after a huge input; bad is already set for such values.
  Condition.ave = static_cast<std::int32_t>(std::clamp<std::int64_t>(ave, -1, 6));
  for (bool& c : Condition.ch) c = false;
  const std::string_view chs = lb.Field(5);
  // Each character after "CH" is one channel: "CH13" selects 1 and 3. A non-digit makes StrToInt
  // throw, while 0 or a digit above kChannels only marks the line bad.
  if (chs.size() > 2 && StartsWith(chs, "CH")) {
    for (std::size_t i = 2; i < chs.size(); ++i) {
      const std::int32_t d = StrToInt(chs.substr(i, 1));
      if (d >= 1 && d <= kChannels)
        Condition.ch[d - 1] = true;
      else
        bad = true;
    }
  }
  return bad;
}

bool HeaderCandidate() {
  const LINE_BUFF_TYPE& lb = LineBuff;
  const std::string_view s = lb.str;
  // The reset leaves a rejected header with DeviceType 0, so InterpretLine's default branch
  // rejects the lines after it unless IsProcFile is set.
  DeviceType = 0;
  // cn is the index of the last field, so this means fewer than four fields.
  if (lb.cn < 3) return true;
  if (lb.Field(0) == "S/N") return DeviceLine();
  if (StartsWith(s, "START")) return ModelOneStartLine(false);
  if (StartsWith(s, "??????")) return ModelOneStartLine(true);
  if (StartsWith(s, kWearableStartLine)) return WearableStartLine();
  if (lb.cn < 5) return true;
  if (lb.Field(0) == "SOURCE") return ConditionsLine();
  return false;
}

}  // namespace

bool GetColumn() {
  // A line that cannot be split counts as bad.
  if (!SplitLine()) return true;
  return InterpretLine();
}

// LinePipeline::ParseBatch calls this directly, on lines already split on the reading thread.
bool InterpretLine() {
  if (LineBuff.ln == 0) return HeaderCandidate();
  if (IsProcFile) return GetColumnProc();
  switch (DeviceType) {
    case -1:
      return GetColumnKq70();
    case 1:
      return GetColumnKq701();
    case 2:
      return GetColumnKq702();
    case 3:
    case 4:
      return GetColumnKq703();
    default:
      return true;
  }
}

}  // namespace lumetra
