// The display controls' handlers, and the setters through which code changes a control the
// way a user click would: a check box or radio button whose checked state changes runs its
// click handler, exactly once.
#pragma once

#include "store/controls.h"
#include "store/user_interface.h"

namespace lumetra {

// Within a batch, CH check box clicks recompute the channel average once, at the end: the
// average depends only on the final state of the boxes, so the result is the same.
class AverageBatch {
 public:
  AverageBatch();
  ~AverageBatch();
  AverageBatch(const AverageBatch&) = delete;
  AverageBatch& operator=(const AverageBatch&) = delete;
};

void AmpComboBoxChange(UserInterface& ui);
void AveComboBoxChange(UserInterface& ui);
void CH1CheckBoxClick(UserInterface& ui);                  // any CH check box
void CH1RadioButtonClick(int channel, UserInterface& ui);  // channel = the button's tag
void DispMode1RadioButtonClick(UserInterface& ui);         // display and data mode buttons
void Region1CheckBoxClick(UserInterface& ui);              // region, data and "Original data" boxes

// A check box of the region/data group set from code.
void SetRegionCheckBox(CONTROL_STATE& box, bool checked, UserInterface& ui);
void SetChCheckBox(int channel, bool checked, UserInterface& ui);
// Checking a radio button unchecks the others of its group; only the checked one clicks.
void CheckChRadioButton(int channel, UserInterface& ui);
void UncheckChRadioButton(int channel);
void CheckDispMode(int mode, UserInterface& ui);  // 0 Comparison, 1 Average
void CheckDataMode(int mode, UserInterface& ui);  // 0 Normal, 1 Differential

}  // namespace lumetra
