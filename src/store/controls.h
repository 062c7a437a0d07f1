// The state of the window's controls that commands read and change. The window mirrors it
// into widgets; the batch command and the tests use it as it is.
#pragma once

#include <cstdint>
#include <string>

#include "store/store.h"

namespace lumetra {

struct CONTROL_STATE {
  bool visible = true;
  bool enabled = true;
  bool checked = false;

  // "On" for the signal logic: visible and checked (the parent's visibility is not asked).
  bool On() const { return visible && checked; }
};

inline constexpr const char* kAveItems[] = {"none",     "3 points", "5 points",
                                            "7 points", "9 points", "11 points"};
inline constexpr const char* kAmpItems[] = {"x0.25", "x0.5", "x1", "x2", "x4", "x8", "x16"};
inline constexpr int kAveItemCount = 6;
inline constexpr int kAmpItemCount = 7;

inline constexpr std::uint32_t kPanelWhite = 0xFFFFFF;
inline constexpr std::uint32_t kPanelButtonFace = 0xF0F0F0;

struct CONTROLS_TYPE {
  // Region and data check boxes ("Brain", "Surface"/"ExBrain").
  CONTROL_STATE Region1CheckBox{true, false, true};
  CONTROL_STATE Region1Data1CheckBox{true, true, true};
  CONTROL_STATE Region1Data2CheckBox{true, true, false};
  CONTROL_STATE Region1Data3CheckBox{true, true, false};
  CONTROL_STATE Region1Data4CheckBox{true, true, true};
  CONTROL_STATE Region2CheckBox{false, true, false};
  std::string Region2Caption = "Surface";
  CONTROL_STATE Region2Data1CheckBox{false, true, false};
  CONTROL_STATE Region2Data2CheckBox{false, true, false};
  CONTROL_STATE Region2Data1Label{false, true, false};
  CONTROL_STATE Region2Data2Label{false, true, false};
  CONTROL_STATE OriginPanel{false, true, false};
  CONTROL_STATE OriginCheckBox{true, true, true};

  // Display mode, data mode, moving average, scaling.
  CONTROL_STATE GroupBox2{true, true, false};
  CONTROL_STATE DispMode1RadioButton{true, true, true};   // "Comparison"
  CONTROL_STATE DispMode2RadioButton{true, true, false};  // "Average"
  CONTROL_STATE GroupBox3{true, true, false};
  CONTROL_STATE Mode1RadioButton{true, true, true};   // "Normal"
  CONTROL_STATE Mode2RadioButton{true, true, false};  // "Differential"
  CONTROL_STATE GroupBox4{true, true, false};
  std::int32_t AveComboBox = 0;  // item index
  std::int32_t AmpComboBox = 2;
  CONTROL_STATE GroupBox6{true, true, false};

  // CH check boxes and radio buttons, index = channel number - 1.
  CONTROL_STATE ChCheckBoxes[kChannels] = {
      {true, true, true},  {true, true, true},  {false, true, true}, {false, true, true},
      {false, true, true}, {false, true, true}, {false, true, true}, {false, true, true}};
  CONTROL_STATE ChRadioButtons[kChannels] = {
      {true, true, true},   {true, true, false},  {false, true, false}, {false, true, false},
      {false, true, false}, {false, true, false}, {false, true, false}, {false, true, false}};

  // Recording labels and texts.
  CONTROL_STATE RecordingLabels{false, true, false};  // the six Start/End/Count labels
  std::string StartTimeLabel2 = "StartTimeLabel";
  std::string EndTimeLabel2 = "EndTimeLabel";
  std::string CountLabel2 = "CountLabel";
  std::uint32_t Panel3Color = kPanelWhite;
  std::string Panel3Text;

  // Menu items.
  CONTROL_STATE O2{false, true, false};      // Open Add
  CONTROL_STATE S1{true, false, false};      // Save
  CONTROL_STATE HDMSH1{true, false, false};  // ZIZI

  std::string OpenFileName;  // OpenDialog1's current file name
};

extern CONTROLS_TYPE Controls;
extern std::int32_t SelCh;  // the channel of the strip graph, 0..7
extern bool ZiziReady;

}  // namespace lumetra
