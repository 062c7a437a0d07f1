#include "zizi/zizi_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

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

// The numbers of a result line that has exactly `count` fields; false for any other line.
bool ReadNumbers(LineFile& f, const char* name, int count, float* out) {
  if (ReadLine(f) == 0) return false;
  ResultFields fields;
  SplitAtSpaces(std::string_view(LineBuff.buff, static_cast<std::size_t>(LineBuff.n)), fields);
  if (fields.count != count) return false;
  try {
    for (int k = 0; k < count; ++k) out[k] = StrToFloat(fields.field[k]);
  } catch (const ConvertError& e) {
    throw ResultError{std::string(name) + " line " + std::to_string(f.LineNumber()) + ": " +
                      e.what()};
  }
  return true;
}

// Fills series `first` and `first`+1 of the listed channels of records 0 .. limit-1 from the
// lines of `name`, up to the first missing or wrong line. Returns the number of rows filled.
std::int32_t ReadComponents(const std::string& folder, const char* name, const ZiziChannelList& l,
                            int first, bool set_flags, std::int32_t limit) {
  LineFile f;
  if (!f.Open(InFolder(folder, name))) return 0;
  float v[2 * kChannels];
  std::int32_t r = 0;
  for (; r < limit && ReadNumbers(f, name, 2 * l.n, v); ++r) {
    for (int i = 0; i < l.n; ++i) {
      CH_DATA_TYPE& b = DataBuf[r].block[kRawBlock(l.at[i])];
      b.val[first] = v[2 * i];
      b.val[first + 1] = v[2 * i + 1];
      // The reset mark belongs to the row, not to the channel: it stays.
      if (set_flags)
        b.flag = static_cast<std::uint16_t>(
            ((b.flag & kFlagError1) ? kFlagError1 | kFlagError2 : 0) | (b.flag & kFlagReset));
    }
  }
  return r;
}

void ReadKs(const std::string& folder, const ZiziChannelList& l) {
  LineFile f;
  if (!f.Open(InFolder(folder, kKsFile)) || ReadLine(f) == 0) return;
  ResultFields fields;
  SplitAtSpaces(std::string_view(LineBuff.buff, static_cast<std::size_t>(LineBuff.n)), fields);
  if (fields.count != l.n) {
    std::fill_n(ZiziKs, std::min(ChCount, kChannels), 0.0f);
    return;
  }
  float ks[kChannels];
  try {
    for (int i = 0; i < l.n; ++i) ks[i] = StrToFloat(fields.field[i]);
  } catch (const ConvertError& e) {
    throw ResultError{std::string(kKsFile) + " line 1: " + e.what()};
  }
  for (int i = 0; i < l.n; ++i) ZiziKs[l.at[i]] = ks[i];
}

void StoreResults(const std::string& folder, const ZiziChannelList& l) {
  const std::int32_t filled = ReadComponents(folder, kOdcfFile, l, kOxHbCF, true, DataCount);
  DataCount = std::min(DataCount, filled);
  ReadComponents(folder, kOdcsFile, l, kOxHbCS, false, DataCount);
  ReadKs(folder, l);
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
void EndRun(UserInterface& ui) {
  ui.SetBusy(false);
  Controls.HDMSH1.enabled = false;
  Controls.O2.visible = false;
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
  ui.SetBusy(true);
  ui.ProcessPendingEvents();
  if (!WriteOdcFile(fd, l)) {
    ::unlink(InFolder(run.path(), kOdcFile).c_str());
    ui.SetBusy(false);
    ui.ShowMessage(kTitleError, kMsgUnableToWrite);
    return ZiziOutcome::kNotWritten;
  }
  // The tool finds the exchange files by their bare names in its working folder.
  if (RunExeFile(InFolder(tool_folder, kZiziToolFile), ZiziParameters(l.n), run.path()) != 0) {
    EndRun(ui);
    ui.ShowMessage(kTitleError, kMsgZiziFailed);
    return ZiziOutcome::kToolFailed;
  }
  return TakeZiziResults(run.path(), l, ui);
}

ZiziOutcome TakeZiziResults(const std::string& folder, const ZiziChannelList& l, UserInterface& ui) {
  try {
    StoreResults(folder, l);
  } catch (const ResultError& e) {
    EndRun(ui);
    ui.ShowMessage(kTitleError, e.message);
    return ZiziOutcome::kConversionError;
  }
  ShowComponents(ui);
  EndRun(ui);
  return ZiziOutcome::kApplied;
}

}  // namespace lumetra
