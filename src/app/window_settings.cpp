/*
 * Reads and writes the INI file holding window bounds, two list selections and eight check boxes,
 * and applies the stored selections to the shared controls. RestoredBounds runs on settings that
 * have been read and turns the stored bounds into a rectangle. That rectangle fits the screen the
 * window overlaps most or, when it overlaps none, lies centred on the nearest screen. Reading
 * checks each list index against its item count. Bounds are only checked later, when they are
 * restored.
 */
#include "app/window_settings.h"

#include <QFileInfo>
#include <algorithm>
#include <cstdint>
#include <limits>

#include "app/ini_file.h"
#include "processing/handlers.h"
#include "store/controls.h"

namespace lumetra {

namespace {

const QString kForm = QStringLiteral("Form");
const QString kSettings = QStringLiteral("Settings");

// Keys are 1-based: index 0 is stored as Check1.
QString CheckKey(int i) { return QStringLiteral("Check%1").arg(i + 1); }

// An out-of-range stored index falls back. With 3 items, a stored 3 or -1 reads as the fallback.
int ItemIndex(const IniFile& ini, const QString& key, int fallback, int items) {
  const int v = ini.ReadInteger(kSettings, key, fallback);
  return v >= 0 && v < items ? v : fallback;
}

}  // namespace

// Only the file name's last dot counts, so a dot in a folder name survives. /opt/a.b/tool becomes
// /opt/a.b/tool.ini, and tool.exe becomes tool.ini.
QString SettingsPathFor(const QString& executable) {
  const QFileInfo info(executable);
  const QString name = info.fileName();
  const qsizetype dot = name.lastIndexOf(u'.');
  const QString base = dot < 0 ? name : name.left(dot);
  // The folder is the path with the file name cut off, keeping its trailing separator as written.
  const QString folder = executable.left(executable.size() - name.size());
  return folder + base + QStringLiteral(".ini");
}

WindowSettings ReadWindowSettings(const QString& path) {
  const IniFile ini(path);
  WindowSettings s;
  // Bounds are read with -1 for a missing key and are not checked here; RestoredBounds rejects
  // anything below 1.
  s.top = ini.ReadInteger(kForm, QStringLiteral("Top"), -1);
  s.left = ini.ReadInteger(kForm, QStringLiteral("Left"), -1);
  s.width = ini.ReadInteger(kForm, QStringLiteral("Width"), -1);
  s.height = ini.ReadInteger(kForm, QStringLiteral("Height"), -1);
  // A default-constructed WindowSettings supplies every fallback, so the defaults declared on the
  // struct apply.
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
  for (int i = 0; i < kPersistedChecks; ++i)
    SetRegionCheckBox(Controls.*kPersistedCheckStates[i], s.checks[i], ui);
}

namespace {

// Length of the shared part of [a0,a1) and [b0,b1). Example: [0,10) and [5,20) overlap by 5, and
// ranges that do not meet give 0.
std::int64_t Overlap(std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1) {
  return std::max<std::int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
}

// Distance between two ranges, 0 when they meet.
std::int64_t Gap(std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1) {
  // At most one of b0-a1 and a0-b1 is positive. Example: [0,10) and [15,20) lie 5 apart.
  return std::max<std::int64_t>({0, b0 - a1, a0 - b1});
}

// `pos` moved so that `size` from it stays within [lo, lo + room), or to `lo` when it cannot.
std::int64_t Within(std::int64_t pos, std::int64_t size, std::int64_t lo, std::int64_t room) {
  // Example: pos 900 with size 200 in [0,1000) clamps to 800. A size of 1000 or more returns lo.
  return size >= room ? lo : std::clamp(pos, lo, lo + room - size);
}

}  // namespace

std::optional<QRect> RestoredBounds(const WindowSettings& s, const QList<QRect>& screens) {
  // Any stored bound below 1, the -1 of a missing key included, gives no rectangle. A window saved
  // at left 0 therefore also comes back centred.
  if (s.top < 1 || s.left < 1 || s.width < 1 || s.height < 1) return std::nullopt;
  // The stored size is raised to the minimum first; 800x500 becomes 1024x600.
  std::int64_t width = std::max(s.width, kMinOuterWidth);
  std::int64_t height = std::max(s.height, kMinOuterHeight);
  // The arithmetic runs in 64 bits, so adding the size to the position cannot overflow int before
  // the range check at the end.
  std::int64_t left = s.left, top = s.top;
  if (!screens.isEmpty()) {
    // The screen showing most of the window; none shows any of it: the nearest.
    const auto right = left + width, bottom = top + height;
    qsizetype best = -1;
    std::int64_t best_area = 0;
    for (qsizetype i = 0; i < screens.size(); ++i) {
      const QRect& r = screens[i];
      const std::int64_t area = Overlap(left, right, r.x(), std::int64_t{r.x()} + r.width()) *
                                Overlap(top, bottom, r.y(), std::int64_t{r.y()} + r.height());
      // Strict comparison keeps the earlier screen on a tie. A screen with zero overlap never
      // wins, so best stays -1 when nothing is shown.
      if (area > best_area) best = i, best_area = area;
    }
    const bool shown = best >= 0;
    if (!shown) {
      double nearest = 0;
      for (qsizetype i = 0; i < screens.size(); ++i) {
        const QRect& r = screens[i];
        const std::int64_t dx = Gap(left, right, r.x(), std::int64_t{r.x()} + r.width());
        const std::int64_t dy = Gap(top, bottom, r.y(), std::int64_t{r.y()} + r.height());
        const auto ddx = static_cast<double>(dx), ddy = static_cast<double>(dy);
        const double d = ddx * ddx + ddy * ddy;
        // Squared distances compare just as well as distances. best < 0 lets the first screen set
        // the starting value.
        if (best < 0 || d < nearest) best = i, nearest = d;
      }
    }
    const QRect& area = screens[best];
    // The size shrinks to the screen but never below the minimum. On an 800-wide screen, a
    // 1200-wide window becomes 1024, still wider than the screen.
    width = std::min<std::int64_t>(width, std::max(area.width(), kMinOuterWidth));
    height = std::min<std::int64_t>(height, std::max(area.height(), kMinOuterHeight));
    if (shown) {
      left = Within(left, width, area.x(), area.width());
      top = Within(top, height, area.y(), area.height());
    } else {
      // Centred on the nearest screen. A window larger than the screen starts at the screen's edge
      // instead of a negative offset.
      left = area.x() + std::max<std::int64_t>(0, area.width() - width) / 2;
      top = area.y() + std::max<std::int64_t>(0, area.height() - height) / 2;
    }
  }
  // A window whose far edge lies beyond the coordinate range has no place: centre it instead.
  // QRect adds the size to the position before it subtracts 1, so the sum itself must fit.
  constexpr std::int64_t kMax = std::numeric_limits<int>::max();
  // Checked after placement, because moving onto a screen can change the far edge.
  if (left + width > kMax || top + height > kMax) return std::nullopt;
  return QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(width),
               static_cast<int>(height));
}

void FormCanResize(int& width, int& height) {
  // Only raises. A size already above the minimum passes through unchanged.
  width = std::max(width, kMinOuterWidth);
  height = std::max(height, kMinOuterHeight);
}

}  // namespace lumetra
