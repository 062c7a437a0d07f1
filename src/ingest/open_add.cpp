/*
 * Merges a companion wearable file into the loaded wearable recording as one more channel, row by
 * row. OpenAddCommand reads each line with ReadLine, loads the stored record of the same index
 * into CurData, lets GetColumnKq70a write the file's channel block into it, and writes the record
 * back. GetColumnKq70a dispatches on LineBuff.ln: the start line, the header, the channel line,
 * then data rows. g_added_type stays zero until the start line matches and gates the line counter,
 * so a file whose first line is not a wearable start line stops at once. AcceptChannel enables the
 * channel's controls only after a read with no refusal.
 */
#include "ingest/open_add.h"

#include "ingest/convert.h"
#include "ingest/line_reader.h"
#include "ingest/open.h"
#include "ingest/row_rules.h"
#include "ingest/wearable.h"
#include "processing/handlers.h"
#include "processing/signals.h"
#include "store/controls.h"
#include "store/store.h"
#include "store/view_state.h"

namespace lumetra {

namespace {

// The added file's own type, apart from DeviceType, which stays -1 throughout.
std::int32_t g_added_type = 0;

// Counter value of the first data row. The counter is raised after each parse, so a row parsed at
// 5 is stored once the counter reads 6.
constexpr int kFirstDataLn = 5;

std::string_view Message(std::int32_t code) {
  switch (code) {
    case kAddNotWearable:
      return kMsgOnlyKq70;
    case kAddNotSimultaneous:
      return kMsgNotSimultaneous;
    case kAddAlreadyLoaded:
      return kMsgAlreadyLoaded;
    default:
      return kMsgDataFormatError;
  }
}

// A start time that reads but differs from the loaded StartTime refuses the file; a start time
// that does not read is let through.
std::int32_t StartLine() {
  if (!StartsWith(LineBuff.str, kWearableStartLine)) return kAddNotWearable;
  g_added_type = -1;
  double start = 0;
  if (ReadWearableStartTime(start) && start != StartTime) return kAddNotSimultaneous;
  return kAddOk;
}

// Field 0 is the channel number and field 1 the sampling period, which must equal the loaded
// SampleTime. A channel whose check box is already shown and enabled counts as loaded.
std::int32_t ChannelLine() {
  const LINE_BUFF_TYPE& lb = LineBuff;
  FileCh = IntOrZero(lb.Field(0));
  const std::int32_t period = lb.cn >= 1 ? IntOrZero(lb.Field(1)) : 0;
  if (FileCh < 1 || FileCh > kChannels || period != SampleTime) return kAddFormatError;
  const CONTROL_STATE& box = Controls.ChCheckBoxes[FileCh - 1];
  if (box.visible && box.enabled) return kAddAlreadyLoaded;
  return kAddOk;
}

// The channel's controls and signals after a successful merge.
void AcceptChannel(UserInterface& ui) {
  AverageBatch batch;
  CONTROLS_TYPE& w = Controls;
  // Channels between the old ChCount and the new one are shown but stay disabled: with ChCount 2
  // and FileCh 5, channels 3 and 4 appear greyed.
  if (FileCh > ChCount) {
    for (int c = ChCount; c < FileCh; ++c) {
      w.ChCheckBoxes[c].visible = w.ChRadioButtons[c].visible = true;
      w.ChCheckBoxes[c].enabled = w.ChRadioButtons[c].enabled = false;
    }
    ChCount = FileCh;
  }
  w.ChCheckBoxes[FileCh - 1].enabled = true;
  SetChCheckBox(FileCh - 1, true, ui);
  w.ChRadioButtons[FileCh - 1].enabled = true;
  CalcAllDerived();
}

}  // namespace

std::int32_t GetColumnKq70a() {
  if (!SplitLine()) return kAddOk;
  const LINE_BUFF_TYPE& lb = LineBuff;
  switch (lb.ln) {
    case 0:
      return StartLine();
    case 1:
    case 4:
      return kAddOk;
    case 2:
      return (lb.Field(0) == "ch" && lb.cn >= 11 && lb.Field(11) == "Kq70") ? kAddOk
                                                                            : kAddFormatError;
    case 3:
      return ChannelLine();
    default:
      // A data row needs at least 14 fields (cn 13).
      if (lb.cn < 13 || FileCh < 1 || FileCh > kChannels) return kAddFormatError;
      ReadWearableSeries(CurData.block[FileCh - 1]);
      return kAddOk;
  }
}

OpenAddOutcome OpenAddCommand(const std::string& path, UserInterface& ui) {
  if (DeviceType != -1) return OpenAddOutcome::kIgnored;
  LineFile file;
  if (!file.Open(path)) return OpenAddOutcome::kNotOpened;
  if (file.IsUtf16()) {
    ui.ShowMessage(kTitleError, kMsgUtf16);
    return OpenAddOutcome::kRefused;
  }
  Controls.OpenFileName = path;
  BusyCursor busy(ui, true);
  CursorIndex = -1;
  std::int32_t merged = 0;
  std::int32_t result = kAddOk;
  LineBuff.ln = 0;
  g_added_type = 0;
  try {
    do {
      if (ReadLine(file) == 0) break;
      // Starting from the stored record means only the added channel's block changes; rows past
      // DataCount have no stored record to start from.
      if (LineBuff.ln >= kFirstDataLn && merged < DataCount) CurData = DataBuf[merged];
      result = GetColumnKq70a();
      if (g_added_type != 0) {
        ++LineBuff.ln;
        if (IsProcFile) {
          result = kAddNotWearable;
          break;
        }
      }
      if (LineBuff.ln > kFirstDataLn && result == kAddOk) {
        if (merged < DataCount) DataBuf[merged] = CurData;
        ++merged;
      }
      if (merged >= kMaxRecords) {
        ui.ShowMessage(kTitleError, kMsgUnableToReadAnymore);
        break;
      }
    } while (result == kAddOk);
  } catch (const ConvertError& e) {
    file.Close();
    busy.End();
    ui.ShowMessage(kTitleError, "Line " + std::to_string(file.LineNumber()) + ": " + e.what());
    return OpenAddOutcome::kConversionError;
  }
  file.Close();
  busy.End();
  // A refused file leaves the channel's controls as they were.
  if (result != kAddOk) {
    ui.ShowMessage(kTitleError, Message(result));
    merged = 0;
  }
  if (merged > 0) AcceptChannel(ui);
  ui.Repaint(kAllGraphs);
  return merged > 0 ? OpenAddOutcome::kMerged : OpenAddOutcome::kRefused;
}

void O2Click(UserInterface& ui) {
  if (DeviceType != -1) return;
  const auto path = ui.ChooseOpenFile();
  if (!path) return;
  OpenAddCommand(*path, ui);
}

}  // namespace lumetra
