// The settings file beside the executable: window bounds and the display choices that
// carry over from one run to the next.
#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <array>
#include <optional>

#include "store/controls.h"
#include "store/user_interface.h"

namespace lumetra {

inline constexpr int kMinOuterWidth = 1024;
inline constexpr int kMinOuterHeight = 600;

inline constexpr int kPersistedChecks = 8;
// The check boxes the settings keep, in the order of their keys Check1..Check8: read back
// and written from this one list.
// clang-format off
inline constexpr CONTROL_STATE CONTROLS_TYPE::*kPersistedCheckStates[kPersistedChecks] = {
    &CONTROLS_TYPE::Region1CheckBox,       // Check1
    &CONTROLS_TYPE::Region2CheckBox,       // Check2
    &CONTROLS_TYPE::Region1Data1CheckBox,  // Check3
    &CONTROLS_TYPE::Region1Data2CheckBox,  // Check4
    &CONTROLS_TYPE::Region1Data3CheckBox,  // Check5
    &CONTROLS_TYPE::Region1Data4CheckBox,  // Check6
    &CONTROLS_TYPE::Region2Data1CheckBox,  // Check7
    &CONTROLS_TYPE::Region2Data2CheckBox,  // Check8
};
// clang-format on

struct WindowSettings {
  // Outer window bounds; any of them below 1 means "centre at the design size".
  int top = -1, left = -1, width = -1, height = -1;
  int amp = 1;  // "x0.5"
  int ave = 0;  // "none"
  std::array<bool, kPersistedChecks> checks = {true, false, true, false, false, true, false, false};

  bool operator==(const WindowSettings&) const = default;
};

// The executable's path with its extension replaced by ".ini" (appended when it has none).
QString SettingsPathFor(const QString& executable);

// Every value that is missing, not an integer, or not an item of its list reads as its default.
WindowSettings ReadWindowSettings(const QString& path);

// Writes the keys in their fixed order. False when the file cannot be written.
bool WriteWindowSettings(const QString& path, const WindowSettings& settings);

// Selects the stored items of the two lists and sets the persisted check boxes as code does,
// each check box's click handler running.
void RestoreControls(const WindowSettings& settings, UserInterface& ui);

// The outer bounds to restore, or nothing when the window is to be centred at its design size
// (also when its right or bottom edge would lie beyond the coordinate range).
// With the screens' usable areas given, the window also fits the screen it lies most on (never
// below its smallest size) and is moved onto it where it would reach past its edges; a window
// that no screen shows at all comes back centred on the nearest one.
std::optional<QRect> RestoredBounds(const WindowSettings& settings,
                                    const QList<QRect>& screens = {});

// Raises a proposed outer size to the smallest the window allows.
void FormCanResize(int& width, int& height);

}  // namespace lumetra
