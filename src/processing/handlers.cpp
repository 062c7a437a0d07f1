/*
 * Implements the display controls' handlers, which repaint the graphs and recompute derived data,
 * and setters that change a control's checked state and run its click handler only when that state
 * actually changes. A file-wide depth counter, raised by each live AverageBatch, makes CH check
 * box clicks set AverageRecomputePending instead of calling CalcAddData; the outermost batch's
 * destructor then recomputes once.
 */
#include "processing/handlers.h"

#include "processing/signals.h"
#include "store/store.h"

namespace lumetra {

namespace {
// Count of nested live AverageBatch objects; only the outermost one's destruction can recompute.
int g_batch_depth = 0;
}  // namespace

AverageBatch::AverageBatch() { ++g_batch_depth; }

AverageBatch::~AverageBatch() {
  // With two nested batches, depth goes 2 to 1 with no work, then 1 to 0 runs CalcAddData if a
  // click was deferred.
  if (--g_batch_depth == 0 && AverageRecomputePending) CalcAddData();
}

void AmpComboBoxChange(UserInterface& ui) { ui.Repaint(kMainGraph | kChannelGraph); }

void AveComboBoxChange(UserInterface& ui) {
  CalcAllDerived();
  ui.Repaint(kMainGraph);
}

void CH1CheckBoxClick(UserInterface& ui) {
  // Inside a batch only the recompute waits; the repaint still happens on each click.
  if (g_batch_depth > 0)
    AverageRecomputePending = true;
  else
    CalcAddData();
  ui.Repaint(kMainGraph);
}

void CH1RadioButtonClick(int channel, UserInterface& ui) {
  SelCh = channel;
  ui.Repaint(kMainGraph | kChannelGraph);
}

void DispMode1RadioButtonClick(UserInterface& ui) { ui.Repaint(kMainGraph); }

void Region1CheckBoxClick(UserInterface& ui) { ui.Repaint(kMainGraph | kChannelGraph); }

void SetRegionCheckBox(CONTROL_STATE& box, bool checked, UserInterface& ui) {
  // An unchanged state returns early, so the click handler never runs for a no-op set.
  if (box.checked == checked) return;
  box.checked = checked;
  Region1CheckBoxClick(ui);
}

void SetChCheckBox(int channel, bool checked, UserInterface& ui) {
  CONTROL_STATE& box = Controls.ChCheckBoxes[channel];
  if (box.checked == checked) return;
  box.checked = checked;
  CH1CheckBoxClick(ui);
}

void CheckChRadioButton(int channel, UserInterface& ui) {
  if (Controls.ChRadioButtons[channel].checked) return;
  // Clears the whole group first, so exactly one button stays checked.
  for (CONTROL_STATE& b : Controls.ChRadioButtons) b.checked = false;
  Controls.ChRadioButtons[channel].checked = true;
  CH1RadioButtonClick(channel, ui);
}

void UncheckChRadioButton(int channel) { Controls.ChRadioButtons[channel].checked = false; }

namespace {

void CheckPair(CONTROL_STATE& first, CONTROL_STATE& second, int which, UserInterface& ui) {
  // Mode 0 picks the first button; any other value picks the second.
  CONTROL_STATE& on = which == 0 ? first : second;
  if (on.checked) return;
  first.checked = second.checked = false;
  on.checked = true;
  DispMode1RadioButtonClick(ui);
}

}  // namespace

void CheckDispMode(int mode, UserInterface& ui) {
  CheckPair(Controls.DispMode1RadioButton, Controls.DispMode2RadioButton, mode, ui);
}

void CheckDataMode(int mode, UserInterface& ui) {
  CheckPair(Controls.Mode1RadioButton, Controls.Mode2RadioButton, mode, ui);
}

}  // namespace lumetra
