#include "zizi/zizi_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "export/save.h"
#include "ingest/convert.h"
#include "ingest/line_reader.h"
#include "processing/signals.h"
#include "store/controls.h"
#include "store/store.h"
#include "zizi/exchange.h"
#include "zizi/run_exe_file.h"
#include "zizi/run_folder.h"
#include "zizi/zizi_ready.h"

namespace lumetra {

namespace {

// A result field that is not a number, with where it was met.
struct ResultError {
  std::string message;
};

// Results that no tool meant as such: "Failed to ZIZI processing.".
struct UnusableResults {};

// The numbers of a result line that has exactly `count` fields; false for the end of the
// file, an empty line or any other number of fields. A line cut at the limit, or holding
// anything but printable ASCII (tab-separated, binary), makes the whole result unusable.
bool ReadNumbers(LineFile& f, const char* name, int count, float* out) {
  const std::int32_t n = ReadLine(f);
  if (n == 0) return false;
  if (f.LastLineCut() || f.LastLineHadHighBytes()) throw UnusableResults{};
  const std::string_view line(LineBuff.buff, static_cast<std::size_t>(n));
  for (const char c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) throw UnusableResults{};
  ResultFields fields;
  SplitAtSpaces(line, fields);
  if (fields.count != count) return false;
  try {
    for (int k = 0; k < count; ++k) out[k] = StrToFloat(fields.field[k]);
  } catch (const ConvertError& e) {
    throw ResultError{std::string(name) + " line " + std::to_string(f.LineNumber()) + ": " +
                      e.what()};
  }
  return true;
}

// The components of `name` for records 0 .. limit-1, up to the first missing or wrong line:
// 2N numbers a row.
std::vector<float> ReadComponents(const std::string& folder, const char* name,
                                  const ZiziChannelList& l, std::int32_t limit) {
  std::vector<float> rows;
  LineFile f;
  if (!f.Open(InFolder(folder, name))) return rows;
  const std::size_t width = 2 * static_cast<std::size_t>(l.n);
  rows.reserve(static_cast<std::size_t>(limit) * width);
  float v[2 * kChannels];
  for (std::int32_t r = 0; r < limit && ReadNumbers(f, name, 2 * l.n, v); ++r)
    rows.insert(rows.end(), v, v + width);
  return rows;
}

// The Ks line. No line leaves the Ks as they were; another number of fields than N sets those
// of every channel to 0.
struct KsLine {
  enum { kNone, kValues, kWrongCount } kind = kNone;
  float value[kChannels] = {};
};

KsLine ReadKs(const std::string& folder, const ZiziChannelList& l) {
  KsLine ks;
  LineFile f;
  if (!f.Open(InFolder(folder, kKsFile))) return ks;
  if (ReadNumbers(f, kKsFile, l.n, ks.value))
    ks.kind = KsLine::kValues;
  else if (LineBuff.n != 0)
    ks.kind = KsLine::kWrongCount;
  return ks;
}

// Every result is read and checked before the store takes any of it.
struct Results {
  std::vector<float> cf, cs;
  KsLine ks;
};

Results ReadResults(const std::string& folder, const ZiziChannelList& l) {
  Results r;
  r.cf = ReadComponents(folder, kOdcfFile, l, DataCount);
  // No row of the first component would leave an empty recording: that is no result.
  if (r.cf.empty()) throw UnusableResults{};
  const auto cf_rows = static_cast<std::int32_t>(r.cf.size() / (2 * static_cast<std::size_t>(l.n)));
  r.cs = ReadComponents(folder, kOdcsFile, l, cf_rows);
  r.ks = ReadKs(folder, l);
  return r;
}

void StoreResults(const Results& results, const ZiziChannelList& l) {
  const std::size_t width = 2 * static_cast<std::size_t>(l.n);
  DataCount = static_cast<std::int32_t>(results.cf.size() / width);
  const std::int32_t cs_rows = static_cast<std::int32_t>(results.cs.size() / width);
  for (std::int32_t r = 0; r < DataCount; ++r) {
    const float* cf = results.cf.data() + static_cast<std::size_t>(r) * width;
    const float* cs =
        r < cs_rows ? results.cs.data() + static_cast<std::size_t>(r) * width : nullptr;
    for (int i = 0; i < l.n; ++i) {
      CH_DATA_TYPE& b = DataBuf[r].block[kRawBlock(l.at[i])];
      const std::size_t pair = 2 * static_cast<std::size_t>(i);
      b.val[kOxHbCF] = cf[pair];
      b.val[kDxHbCF] = cf[pair + 1];
      // The reset mark belongs to the row, not to the channel: it stays.
      b.flag = static_cast<std::uint16_t>(((b.flag & kFlagError1) ? kFlagError1 | kFlagError2 : 0) |
                                          (b.flag & kFlagReset));
      if (cs) {
        b.val[kOxHbCS] = cs[pair];
        b.val[kDxHbCS] = cs[pair + 1];
      }
    }
  }
  if (results.ks.kind == KsLine::kValues)
    for (int i = 0; i < l.n; ++i) ZiziKs[l.at[i]] = results.ks.value[i];
  else if (results.ks.kind == KsLine::kWrongCount)
    std::fill_n(ZiziKs, std::min(ChCount, kChannels), 0.0f);
}

void ShowComponents(UserInterface& ui) {
  CONTROLS_TYPE& w = Controls;
  if (DeviceType == 3 || DeviceType == 4) {
    for (CONTROL_STATE* c : {&w.Region2CheckBox, &w.Region2Data1CheckBox, &w.Region2Data2CheckBox,
                             &w.Region2Data1Label, &w.Region2Data2Label})
      c->visible = true;
    w.Region1CheckBox.enabled = true;
  }
  w.OriginPanel.visible = true;
  ZiziApplied = true;
  w.Region2Caption = "ExBrain";
  CalcAllDerived();
  ui.Repaint(kAllGraphs);
}

// ZIZI runs once per loaded recording, whatever the outcome.
void EndRun(BusyCursor& busy) {
  busy.End();
  Controls.HDMSH1.enabled = false;
  Controls.O2.visible = false;
}

ZiziOutcome FailRun(BusyCursor& busy, UserInterface& ui) {
  EndRun(busy);
  ui.ShowMessage(kTitleError, kMsgZiziFailed);
  return ZiziOutcome::kToolFailed;
}

bool WriteOdcFile(int fd, const ZiziChannelList& l) {
  const bool written = WriteOdc(fd, l.at, l.n);
  // A folder that refuses the removal keeps an empty file rather than a part of one.
  if (!written) (void)!ftruncate(fd, 0);
  return ::close(fd) == 0 && written;
}

}  // namespace

ZiziOutcome HDMSH1Click(const std::string& tool_folder, const std::string& exchange,
                        UserInterface& ui) {
  if (!ZiziToolPresent(tool_folder)) {
    Controls.HDMSH1.enabled = false;
    return ZiziOutcome::kToolMissing;
  }
  ZiziChannelList l{};
  l.n = ZiziChannels(l.at);
  // A folder of this run's own: no other run's files are ever taken for this run's.
  ZiziRunFolder run;
  const int fd = run.Create(exchange) ? ::open(InFolder(run.path(), kOdcFile).c_str(),
                                               O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)
                                      : -1;
  if (fd < 0) {
    ui.ShowMessage(kTitleError, kMsgUnableToCreate);
    return ZiziOutcome::kNotCreated;
  }
  BusyCursor busy(ui, true);
  if (!WriteOdcFile(fd, l)) {
    ::unlink(InFolder(run.path(), kOdcFile).c_str());
    busy.End();
    ui.ShowMessage(kTitleError, kMsgUnableToWrite);
    return ZiziOutcome::kNotWritten;
  }
  ui.ShowToolRunning(true);
  // The tool finds the exchange files by their bare names in its working folder.
  const int code = RunExeFile(InFolder(tool_folder, kZiziToolFile), ZiziParameters(l.n), run.path(),
                              [&ui] { return ui.KeepToolRunning(); });
  ui.ShowToolRunning(false);
  // A stopped tool is a failed run like any other.
  if (code != 0) return FailRun(busy, ui);
  return TakeZiziResults(run.path(), l, busy, ui);
}

ZiziOutcome TakeZiziResults(const std::string& folder, const ZiziChannelList& l, BusyCursor& busy,
                            UserInterface& ui) {
  Results results;
  try {
    results = ReadResults(folder, l);
  } catch (const ResultError& e) {
    EndRun(busy);
    ui.ShowMessage(kTitleError, e.message);
    return ZiziOutcome::kConversionError;
  } catch (const UnusableResults&) {
    return FailRun(busy, ui);
  }
  StoreResults(results, l);
  ShowComponents(ui);
  EndRun(busy);
  return ZiziOutcome::kApplied;
}

}  // namespace lumetra
