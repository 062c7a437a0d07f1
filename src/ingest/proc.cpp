// Processing-result files: values already smoothed or differentiated, stored straight into
// the derived blocks where the graphs look for them.
#include <string_view>

#include "ingest/convert.h"
#include "ingest/parsers.h"
#include "ingest/row_rules.h"
#include "store/store.h"

namespace lumetra {

std::int32_t ResultGroupCount = 0;
std::int32_t ResultGroupChannel[8] = {};

namespace {

constexpr int kMinFields = 8;
constexpr int kFirstGroupField = 6;

// The channel count a model writes into every comparison file.
int ModelChannels(int device_type) {
  switch (device_type) {
    case 1:
      return 4;
    case 2:
      return 5;
    case 3:
    case 4:
      return 2;
    default:
      return 0;
  }
}

bool RejectChannelLine() {
  ResultGroupCount = 0;
  ChCount = 0;
  return true;
}

bool ChannelLabelLine() {
  const LINE_BUFF_TYPE& lb = LineBuff;
  int groups = 0;
  for (int f = 0; f <= lb.cn; ++f) {
    const std::string_view field = lb.Field(f);
    if (StartsWith(field, "CH")) {
      const std::int32_t d = StrToInt(field.substr(2, 1));
      // Save never names more than 8 groups nor a channel outside 1..8.
      if (groups >= 8 || d < 1 || d > kChannels) return RejectChannelLine();
      ResultGroupChannel[groups++] = d - 1;
    } else if (StartsWith(field, "ADD")) {
      ResultGroupChannel[0] = 0;
      groups = 1;
      break;
    }
  }
  ResultGroupCount = groups;
  if (Condition.dispmode == 1) {
    if (groups != 1) return RejectChannelLine();
    if (DeviceType == -1) {
      ChCount = 0;
      for (int n = 1; n <= kChannels; ++n)
        if (Condition.ch[n - 1]) ChCount = n;
    } else {
      ChCount = ModelChannels(DeviceType);
    }
    return false;
  }
  if (groups > 0 && groups == ModelChannels(DeviceType)) {
    ChCount = groups;
    return false;
  }
  if (DeviceType == -1 && groups > 0) {
    ChCount = ResultGroupChannel[groups - 1] + 1;
    return false;
  }
  return RejectChannelLine();
}

bool ColumnTitleLine() {
  const LINE_BUFF_TYPE& lb = LineBuff;
  if (lb.cn < kMinFields - 1) return true;
  // Characters 5 to 7 of the twelfth title, as in "OXHb-CF[mM]".
  if (lb.cn >= 11 && lb.Field(11).size() >= 7 && lb.Field(11).substr(4, 3) == "-CF")
    ZiziApplied = true;
  return lb.Field(0) != "TIME";
}

int GroupWidth() {
  if (ZiziApplied) return 9;
  return (DeviceType == 3 || DeviceType == 4) ? 5 : 8;
}

void StoreBoth(int ch, int series, float v) {
  CurData.block[kSmoothBlock(ch)].val[series] = v;
  CurData.block[kDiffBlock(ch)].val[series] = v;
}

bool DataRow() {
  const LINE_BUFF_TYPE& lb = LineBuff;
  const int w = GroupWidth();
  // A row too short for its groups is malformed: its values would be fields that do not exist.
  if (lb.cn < kMinFields - 1 || lb.cn < kFirstGroupField + ResultGroupCount * w - 1) return true;
  CurData.time = FirstFieldTime();
  CurData.seq = StrToInt(lb.Field(1));
  CurData.gx = ValueOrZero(lb.Field(2));
  CurData.gy = ValueOrZero(lb.Field(3));
  CurData.gz = ValueOrZero(lb.Field(4));
  for (int b = 0; b < kChannels; ++b) CurData.block[b].flag = 0;
  ScanEventField(lb.Field(5));
  for (int g = 0; g < ResultGroupCount; ++g) {
    const int b = kFirstGroupField + g * w;
    const int ch = ResultGroupChannel[g];
    if (!lb.Field(b).empty()) CurData.block[ch].flag |= ZiziApplied ? 3 : 1;
    StoreBoth(ch, kOxHb35, ValueOrZero(lb.Field(b + 1)));
    StoreBoth(ch, kDxHb35, ValueOrZero(lb.Field(b + 2)));
    StoreBoth(ch, kToHb35, ValueOrZero(lb.Field(b + 3)));
    StoreBoth(ch, kStO235, PercentValue(lb.Field(b + 4)));
    if (w == 9) {
      for (int k = 0; k < 4; ++k) StoreBoth(ch, kOxHbCF + k, ValueOrZero(lb.Field(b + 5 + k)));
    } else if (w == 5) {
      for (int v = kOxHb4; v < kSeries; ++v) StoreBoth(ch, v, 0.0f);
    } else {
      CurData.block[ch].flag |= ErrorBit(lb.Field(b + 5), kFlagError2);
      StoreBoth(ch, kOxHb4, ValueOrZero(lb.Field(b + 6)));
      StoreBoth(ch, kDxHb4, ValueOrZero(lb.Field(b + 7)));
    }
  }
  // An average file's single group lands on channel index 0; both displays look here too.
  for (int v = 0; v < kSeries; ++v) {
    CurData.block[kSmoothAddBlock].val[v] = CurData.block[kSmoothBlock(0)].val[v];
    CurData.block[kDiffAddBlock].val[v] = CurData.block[kSmoothBlock(0)].val[v];
  }
  return false;
}

}  // namespace

bool GetColumnProc() {
  switch (LineBuff.ln) {
    case 1:
      return BadDateLine("START", false, StartTime);
    case 2:
      return BadDateLine("END", false, EndTime);
    case 3:
      return ChannelLabelLine();
    case 4:
      return ColumnTitleLine();
    default:
      return DataRow();
  }
}

}  // namespace lumetra
