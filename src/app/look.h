// The window's looks: the font and colours its pixel geometry was laid out for.
#pragma once

#include <QString>

class QApplication;

namespace lumetra {

inline constexpr const char* kTahomaPath = "/usr/share/wine/fonts/tahoma.ttf";
inline constexpr const char* kTahomaBoldPath = "/usr/share/wine/fonts/tahomabd.ttf";
// Tahoma 8 pt at 96 dpi: every control was placed for text of this height.
inline constexpr int kFontPixelSize = 11;

// Loads Tahoma when it is installed (a plain sans-serif face otherwise) and sets the style
// and palette the window is drawn with. Returns the family in use.
QString ApplyLook(QApplication& app);

}  // namespace lumetra
