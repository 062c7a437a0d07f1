#include "ingest/open.h"

#include "ingest/convert.h"
#include "ingest/line_reader.h"
#include "ingest/parsers.h"
#include "store/store.h"
#include "store/view_state.h"

namespace lumetra {

namespace {

void ResetForOpen() {
  ResetStoreForOpen();
  CursorIndex = -1;
  VertOffset = 0;
  SamplesPerPixel = 1;
  StatusBarText.clear();
}

// The read loop. Returns true when the last line was not accepted.
bool ReadLoop(LineFile& file, UserInterface& ui) {
  bool bad = false;
  do {
    if (ReadLine(file) == 0) break;
    bad = GetColumn();
    if (DeviceType != 0) ++LineBuff.ln;
    if (LineBuff.ln >= FirstDataLn(DeviceType, IsProcFile)) {
      if (!bad) {
        AppendCurData();
      } else if (DataCount > 0) {
        AppendReplacementRow();
        bad = false;
      }
    }
    if (DataCount >= kMaxRecords) {
      ui.ShowMessage(kTitleError, kMsgUnableToReadAnymore);
      break;
    }
  } while (!bad);
  return bad;
}

}  // namespace

OpenResult OpenRecording(const std::string& path, UserInterface& ui) {
  LineFile file;
  if (!file.Open(path)) return OpenResult::kNotOpened;
  ui.SetBusy(true);
  ui.ProcessPendingEvents();
  ResetForOpen();
  bool bad = false;
  try {
    bad = ReadLoop(file, ui);
  } catch (const ConvertError& e) {
    file.Close();
    ui.SetBusy(false);
    ui.ShowMessage(kTitleError, "Line " + std::to_string(file.LineNumber()) + ": " + e.what());
    return OpenResult::kConversionError;
  }
  file.Close();
  ui.SetBusy(false);
  if (bad) {
    ui.ShowMessage(kTitleError, kMsgDataFormatError);
    DataCount = 0;
    return OpenResult::kFormatError;
  }
  return DataCount > 0 ? OpenResult::kLoaded : OpenResult::kEmpty;
}

}  // namespace lumetra
