// What the viewer is asked to do at start-up: `lumetra [FILE]` opens FILE as File > Open
// would; `lumetra --screenshot PNG [FILE]` renders the window into PNG and ends.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include "store/user_interface.h"

namespace lumetra {

class TForm1;

struct CommandLine {
  QString file;        // empty: start without a recording
  QString screenshot;  // empty: run the window
  QString export_picture;  // not empty: write the graphs of `file` into this picture and end
  QSize export_size;       // empty: the graph area's design size
  bool help = false;
  QString error;  // not empty: the arguments made no sense
};

inline constexpr const char* kUsage =
    "usage: lumetra [FILE]\n"
    "       lumetra --screenshot PNG [FILE]\n"
    "       lumetra --export-picture PICTURE.png|svg|pdf [--size WxH] FILE\n"
    "Opens FILE (a recording or a saved result) in the viewer, or renders the window with\n"
    "FILE loaded into the picture PNG and ends, or writes the graphs of the whole of FILE\n"
    "into PICTURE (W x H pixels, by default 896x446) and ends. No display is needed for\n"
    "either picture.\n";

// `args` without the program's name.
CommandLine ParseCommandLine(const QStringList& args);

// True when the arguments ask for a screenshot or an exported picture: decided before the
// toolkit starts, since neither needs a display.
bool WantsScreenshot(int argc, char** argv);

// Shows `form` off screen at its design size with `file` loaded and saves it as `png`.
// Returns false when the picture cannot be written; `loaded` tells whether `file` (if any)
// was loaded.
bool RenderScreenshot(TForm1& form, const QString& file, const QString& png, bool& loaded);

}  // namespace lumetra
