#include "app/window_settings.h"

#include <QFileInfo>
#include <cstdint>
#include <limits>

#include "app/ini_file.h"
#include "processing/handlers.h"
#include "store/controls.h"

namespace lumetra {

namespace {

const QString kForm = QStringLiteral("Form");
const QString kSettings = QStringLiteral("Settings");

QString CheckKey(int i) { return QStringLiteral("Check%1").arg(i + 1); }

int ItemIndex(const IniFile& ini, const QString& key, int fallback, int items) {
  const int v = ini.ReadInteger(kSettings, key, fallback);
  return v >= 0 && v < items ? v : fallback;
}

}  // namespace

QString SettingsPathFor(const QString& executable) {
  const QFileInfo info(executable);
  const QString name = info.fileName();
  const qsizetype dot = name.lastIndexOf(u'.');
  const QString base = dot < 0 ? name : name.left(dot);
  const QString folder = executable.left(executable.size() - name.size());
  return folder + base + QStringLiteral(".ini");
}

WindowSettings ReadWindowSettings(const QString& path) {
  const IniFile ini(path);
  WindowSettings s;
  s.top = ini.ReadInteger(kForm, QStringLiteral("Top"), -1);
  s.left = ini.ReadInteger(kForm, QStringLiteral("Left"), -1);
  s.width = ini.ReadInteger(kForm, QStringLiteral("Width"), -1);
  s.height = ini.ReadInteger(kForm, QStringLiteral("Height"), -1);
  const WindowSettings defaults;
  s.amp = ItemIndex(ini, QStringLiteral("Amp"), defaults.amp, kAmpItemCount);
  s.ave = ItemIndex(ini, QStringLiteral("Ave"), defaults.ave, kAveItemCount);
  for (int i = 0; i < kPersistedChecks; ++i)
    s.checks[i] = ini.ReadBool(kSettings, CheckKey(i), defaults.checks[i]);
  return s;
}

bool WriteWindowSettings(const QString& path, const WindowSettings& s) {
  IniFile ini(path);
  ini.WriteInteger(kForm, QStringLiteral("Top"), s.top);
  ini.WriteInteger(kForm, QStringLiteral("Left"), s.left);
  ini.WriteInteger(kForm, QStringLiteral("Width"), s.width);
  ini.WriteInteger(kForm, QStringLiteral("Height"), s.height);
  ini.WriteInteger(kSettings, QStringLiteral("Amp"), s.amp);
  ini.WriteInteger(kSettings, QStringLiteral("Ave"), s.ave);
  for (int i = 0; i < kPersistedChecks; ++i) ini.WriteBool(kSettings, CheckKey(i), s.checks[i]);
  return ini.Save();
}

void RestoreControls(const WindowSettings& s, UserInterface& ui) {
  // Selecting an item from code runs no change handler.
  Controls.AmpComboBox = s.amp;
  Controls.AveComboBox = s.ave;
  CONTROL_STATE* checks[kPersistedChecks] = {
      &Controls.Region1CheckBox,      &Controls.Region2CheckBox,
      &Controls.Region1Data1CheckBox, &Controls.Region1Data2CheckBox,
      &Controls.Region1Data3CheckBox, &Controls.Region1Data4CheckBox,
      &Controls.Region2Data1CheckBox, &Controls.Region2Data2CheckBox};
  for (int i = 0; i < kPersistedChecks; ++i) SetRegionCheckBox(*checks[i], s.checks[i], ui);
}

std::optional<QRect> RestoredBounds(const WindowSettings& s) {
  if (s.top < 1 || s.left < 1 || s.width < 1 || s.height < 1) return std::nullopt;
  const int width = std::max(s.width, kMinOuterWidth);
  const int height = std::max(s.height, kMinOuterHeight);
  // A window whose far edge lies beyond the coordinate range has no place: centre it instead.
  // QRect adds the size to the position before it subtracts 1, so the sum itself must fit.
  constexpr std::int64_t kMax = std::numeric_limits<int>::max();
  if (std::int64_t{s.left} + width > kMax || std::int64_t{s.top} + height > kMax) return std::nullopt;
  return QRect(s.left, s.top, width, height);
}

void FormCanResize(int& width, int& height) {
  width = std::max(width, kMinOuterWidth);
  height = std::max(height, kMinOuterHeight);
}

}  // namespace lumetra
