// Arbitrary bytes as the settings file beside the executable: what the window restores from
// it stays within its lists and its minimum size, and writing settings into whatever the file
// held reads back exactly what was written.
#include <QString>
#include <cstdint>
#include <limits>

#include "app/window_settings.h"
#include "fuzz_support.h"

namespace {

using namespace lumetra;

// Checks that the read values lie within their lists, then that restoring them into the controls
// and the window copies them exactly.
void CheckRestored(const WindowSettings& s, fuzz::Quiet& ui) {
  LUMETRA_FUZZ_CHECK(s.amp >= 0 && s.amp < kAmpItemCount);
  LUMETRA_FUZZ_CHECK(s.ave >= 0 && s.ave < kAveItemCount);
  // Controls is shared between runs, so it is reset first; a match then proves RestoreControls
  // wrote each value.
  Controls = CONTROLS_TYPE{};
  RestoreControls(s, ui);
  LUMETRA_FUZZ_CHECK(Controls.AmpComboBox == s.amp && Controls.AveComboBox == s.ave);
  const CONTROL_STATE* checks[kPersistedChecks] = {
      &Controls.Region1CheckBox,      &Controls.Region2CheckBox,
      &Controls.Region1Data1CheckBox, &Controls.Region1Data2CheckBox,
      &Controls.Region1Data3CheckBox, &Controls.Region1Data4CheckBox,
      &Controls.Region2Data1CheckBox, &Controls.Region2Data2CheckBox};
  for (int i = 0; i < kPersistedChecks; ++i) LUMETRA_FUZZ_CHECK(checks[i]->checked == s.checks[i]);
  // When no bounds come back, one of the else branch's reasons must hold: a coordinate or size
  // below 1, or a right or bottom edge past int's range.
  if (const auto bounds = RestoredBounds(s)) {
    LUMETRA_FUZZ_CHECK(bounds->top() >= 1 && bounds->left() >= 1);
    LUMETRA_FUZZ_CHECK(bounds->width() >= kMinOuterWidth && bounds->height() >= kMinOuterHeight);
    LUMETRA_FUZZ_CHECK(bounds->top() == s.top && bounds->left() == s.left);
  } else {
    // Summed in 64 bits, so a left near int's maximum plus the width cannot overflow before the
    // comparison.
    const std::int64_t right = std::int64_t{s.left} + std::max(s.width, kMinOuterWidth);
    const std::int64_t bottom = std::int64_t{s.top} + std::max(s.height, kMinOuterHeight);
    LUMETRA_FUZZ_CHECK(s.top < 1 || s.left < 1 || s.width < 1 || s.height < 1 ||
                       right > std::numeric_limits<int>::max() ||
                       bottom > std::numeric_limits<int>::max());
  }
  int width = s.width, height = s.height;
  // The resize hook must raise a size below the minimum to that minimum and leave a larger one as
  // it is.
  FormCanResize(width, height);
  LUMETRA_FUZZ_CHECK(width >= kMinOuterWidth && height >= kMinOuterHeight);
  LUMETRA_FUZZ_CHECK(width == std::max(s.width, kMinOuterWidth));
  LUMETRA_FUZZ_CHECK(height == std::max(s.height, kMinOuterHeight));
}

// Other settings than those read, so that every key is rewritten in place or added.
WindowSettings Changed(const WindowSettings& s) {
  WindowSettings c = s;
  // Each field differs from the one read: a top of 10 becomes 11, any other top becomes 10.
  c.top = s.top == 10 ? 11 : 10;
  c.left = s.left == -20 ? -21 : -20;
  c.width = s.width == 1100 ? 1101 : 1100;
  c.height = s.height == 700 ? 701 : 700;
  c.amp = (s.amp + 1) % kAmpItemCount;
  c.ave = (s.ave + 1) % kAveItemCount;
  for (bool& b : c.checks) b = !b;
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Quiet ui;
  const QString path = QString::fromStdString(fuzz::WriteFile("lumetra.ini", data, size));
  const WindowSettings read = ReadWindowSettings(path);
  CheckRestored(read, ui);
  // Writing the changed settings and then those read rewrites every key over the fuzzed contents,
  // and each write must read back equal.
  for (const WindowSettings& s : {Changed(read), read}) {
    LUMETRA_FUZZ_CHECK(WriteWindowSettings(path, s));
    LUMETRA_FUZZ_CHECK(ReadWindowSettings(path) == s);
  }
  return 0;
}
