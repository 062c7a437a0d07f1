// What the viewer is asked to do at start-up: `lumetra [OPTIONS] [FILE]` opens FILE as File >
// Open would and applies the display options as clicks would; with --screenshot PNG it renders
// the window into PNG and ends.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include "store/user_interface.h"

namespace lumetra {

class TForm1;

struct CommandLine {
  QString file;            // empty: start without a recording
  QString screenshot;      // empty: run the window
  QString export_picture;  // not empty: write the graphs of `file` into this picture and end
  QSize export_size;       // empty: the graph area's design size
  int ave = -1;            // AveComboBox item to choose; -1: as the settings left it
  bool average = false;
  bool zizi = false;
  bool help = false;
  bool version = false;
  bool paths = false;
  QString error;  // not empty: the arguments made no sense
};

inline constexpr const char* kUsage =
    "usage: lumetra [OPTIONS] [FILE]\n"
    "       lumetra --screenshot PNG [OPTIONS] [FILE]\n"
    "       lumetra --export-picture PICTURE.png|svg|pdf [--size WxH] FILE\n"
    "Opens FILE (a recording or a saved result) in the viewer, or renders the window with\n"
    "FILE loaded into the picture PNG and ends, or writes the graphs of the whole of FILE\n"
    "into PICTURE (W x H pixels, by default 896x446) and ends. No display is needed for\n"
    "either picture.\n"
    "  --ave N        moving average points: 1 (none), 3, 5, 7, 9 or 11\n"
    "  --average      display mode \"Average\"\n"
    "  --zizi         run ZIZI processing on FILE\n"
    "  --paths        show where the settings, the manual, the separation tool and the\n"
    "                 ZIZI exchange files are\n"
    "  --version      show the version\n";

// `args` without the program's name.
CommandLine ParseCommandLine(const QStringList& args);

// True when the arguments ask for a screenshot, an exported picture, the usage, the version or
// the paths: decided before the toolkit starts, since none of them needs a display.
bool NeedsNoDisplay(int argc, char** argv);

// Opens the command line's file in `form` and applies its display options as clicks would.
// False when the file was not loaded, or ZIZI was asked for and did not run.
bool OpenAndApply(TForm1& form, const CommandLine& cl);

// Shows `form` off screen at its design size with the file loaded and the options applied,
// and saves it as the command line's picture. Returns the exit status: 1 when the picture
// cannot be written, the file was not loaded (the picture is still written: it shows what the
// window showed) or ZIZI did not run.
int RenderScreenshot(TForm1& form, const CommandLine& cl);

// The text of --paths.
QString PathsText(const TForm1& form);

}  // namespace lumetra
