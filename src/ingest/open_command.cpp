/*
 * Carries out File > Open and sets the window up for what was read. OpenCommand runs
 * OpenRecording. Unless the file could not be opened, SetUpAfterLoad then fills the recording
 * labels and status bar and sets the region check boxes. It either locks the controls to the
 * conditions stored in a processing-result file or enables the channels of a measurement file.
 * SetUpViewAfterLoad then sizes the zoom and scroll range for DataCount. The settings go into the
 * shared Controls state, and everything is repainted at the end.
 */
#include "ingest/open_command.h"

#include <cstdio>

#include "ingest/convert.h"
#include "processing/handlers.h"
#include "processing/signals.h"
#include "store/controls.h"
#include "store/paths.h"
#include "store/store.h"
#include "store/view_state.h"

namespace lumetra {

namespace {

void ShowRegion2(bool visible) {
  CONTROLS_TYPE& w = Controls;
  for (CONTROL_STATE* c : {&w.Region2CheckBox, &w.Region2Data1CheckBox, &w.Region2Data2CheckBox,
                           &w.Region2Data1Label, &w.Region2Data2Label})
    c->visible = visible;
}

void SetUpRegions(UserInterface& ui) {
  CONTROLS_TYPE& w = Controls;
  // Models 3 and 4 without ZiziApplied hide region 2 and keep region 1 checked and locked.
  if ((DeviceType == 3 || DeviceType == 4) && !ZiziApplied) {
    ShowRegion2(false);
    SetRegionCheckBox(w.Region1CheckBox, true, ui);
    w.Region1CheckBox.enabled = false;
  } else {
    ShowRegion2(true);
    w.Region1CheckBox.enabled = true;
  }
}

// A processing-result file shows the conditions it was made under, read-only.
void SetUpForResultFile(UserInterface& ui) {
  CONTROLS_TYPE& w = Controls;
  w.HDMSH1.enabled = false;
  w.OriginPanel.visible = ZiziApplied;
  CheckDispMode(Condition.dispmode == 0 ? 0 : 1, ui);
  w.GroupBox2.enabled = false;
  CheckDataMode(Condition.mode == 0 ? 0 : 1, ui);
  w.GroupBox3.enabled = false;
  w.AveComboBox = Condition.ave;  // no change handler: nothing is recomputed
  w.GroupBox4.enabled = false;
  for (int i = 0; i < kChannels; ++i) {
    UncheckChRadioButton(i);
    CONTROL_STATE& box = w.ChCheckBoxes[i];
    CONTROL_STATE& radio = w.ChRadioButtons[i];
    // Channels the result file was saved with are checked, and they stay changeable only in
    // dispmode 0. Other channels below ChCount show greyed and unchecked.
    if (Condition.ch[i]) {
      box.visible = true;
      SetChCheckBox(i, true, ui);
      radio.visible = true;
      box.enabled = radio.enabled = Condition.dispmode == 0;
    } else {
      box.visible = radio.visible = i < ChCount;
      box.enabled = false;
      SetChCheckBox(i, false, ui);
      radio.enabled = false;
    }
  }
  // The radio button goes to the first checked channel, if there is one.
  for (int i = 0; i < kChannels; ++i)
    if (w.ChCheckBoxes[i].checked) {
      CheckChRadioButton(i, ui);
      break;
    }
  w.S1.enabled = false;
  w.Panel3Color = kPanelButtonFace;
  w.Panel3Text = std::string(kProcFilePanelText) + Condition.source + ")";
  w.O2.visible = false;
}

void SetUpForMeasurement(UserInterface& ui) {
  CONTROLS_TYPE& w = Controls;
  const bool wearable = DeviceType == -1;
  for (int i = 0; i < kChannels; ++i) {
    CONTROL_STATE& box = w.ChCheckBoxes[i];
    CONTROL_STATE& radio = w.ChRadioButtons[i];
    const bool shown = i < ChCount;
    box.visible = radio.visible = shown;
    // In a wearable recording only its own channel FileCh is enabled; in a model recording every
    // channel below ChCount starts checked.
    box.enabled = radio.enabled = shown && !wearable;
    SetChCheckBox(i, shown && !wearable, ui);
    UncheckChRadioButton(i);
  }
  if (wearable) {
    const int c = FileCh - 1;  // 1..8 for every loaded wearable file
    w.ChCheckBoxes[c].enabled = true;
    SetChCheckBox(c, true, ui);
    w.ChRadioButtons[c].enabled = true;
    CheckChRadioButton(c, ui);
  } else {
    CheckChRadioButton(0, ui);
  }
  w.HDMSH1.enabled = ZiziReady;
  w.OriginPanel.visible = false;
  w.GroupBox2.enabled = w.GroupBox3.enabled = w.GroupBox4.enabled = true;
  w.GroupBox6.visible = true;
  w.S1.enabled = true;
  CalcAllDerived();
  w.Panel3Color = kPanelWhite;
  w.Panel3Text.clear();
  // Open Add is offered only for a wearable recording.
  w.O2.visible = wearable;
}

}  // namespace

void SetUpViewAfterLoad() {
  SamplesPerPixel = 1;
  if (DataCount > DispWidth && DispWidth > 0) {
    // Ceiling division: 1000 records on a 300-pixel display give 4 samples per pixel and a scroll
    // range of 0..700.
    MaxSamplesPerPixel = (DataCount + DispWidth - 1) / DispWidth;
    TimeGrid = CalcTimeGrid();
    ScrollState.max = DataCount - DispWidth;
    ScrollState.position = 0;
    ScrollState.visible = true;
  } else {
    MaxSamplesPerPixel = 1;
    TimeGrid = CalcTimeGrid();
    ScrollState.visible = false;
  }
}

void SetUpAfterLoad(const std::string& path, UserInterface& ui) {
  AverageBatch batch;
  CONTROLS_TYPE& w = Controls;
  if (DataCount > 0) {
    w.StartTimeLabel2 = FormatDateTime(StartTime);
    w.EndTimeLabel2 = FormatDateTime(EndTime);
    char count[48];
    std::snprintf(count, sizeof count, "%d (%d[ms])", DataCount, SampleTime);
    w.CountLabel2 = count;
    w.RecordingLabels.visible = true;
    StatusBarText = "FileName[ " + BaseName(path) + " ]    DeviceID[ " + DeviceID + " ]";
    SetUpRegions(ui);
    if (IsProcFile)
      SetUpForResultFile(ui);
    else
      SetUpForMeasurement(ui);
  } else {
    // With no rows, the controls that need a recording are disabled and the recording labels are
    // hidden.
    w.HDMSH1.enabled = false;
    w.OriginPanel.visible = false;
    w.RecordingLabels.visible = false;
    w.S1.enabled = false;
  }
  SetUpViewAfterLoad();
  w.Region2Caption = ZiziApplied ? "ExBrain" : "Surface";
  ui.Repaint(kAllGraphs);
}

OpenResult OpenCommand(const std::string& path, UserInterface& ui) {
  const OpenResult result = OpenRecording(path, ui);
  // Only a file that could not be opened leaves the window untouched. A format or conversion error
  // still runs the full set-up for what the store now holds.
  if (result == OpenResult::kNotOpened) return result;
  Controls.OpenFileName = path;
  // After a conversion error the rows before the failing line are shown like any loaded
  // recording, never with the previous file's labels, scroll range and derived signals.
  SetUpAfterLoad(path, ui);
  return result;
}

void O1Click(UserInterface& ui) {
  // A cancelled dialog keeps the loaded file's name, which Save writes as the source.
  const auto path = ui.ChooseOpenFile();
  if (!path) return;
  OpenCommand(*path, ui);
}

}  // namespace lumetra
