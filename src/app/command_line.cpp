/*
 * Turns the start-up arguments into a CommandLine and carries them out on the main window. main
 * calls NeedsNoDisplay on the raw argv before QApplication exists, then calls ParseCommandLine on
 * the arguments without the program's name. With --paths it prints PathsText. Otherwise, for a
 * screenshot it calls RenderScreenshot, and for a normal start it calls OpenAndApply once the
 * event loop runs. OpenAndApply loads the file and then sets the same controls a user would click,
 * so the window ends in the state the options describe.
 */
#include "app/command_line.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QRadioButton>
#include <cstdio>
#include <cstring>

#include "app/tform1.h"
#include "app/zizi_detect.h"
#include "places/places.h"
#include "store/console_ui.h"
#include "store/store.h"
#include "zizi/run_folder.h"

namespace lumetra {

CommandLine ParseCommandLine(const QStringList& args) {
  CommandLine cl;
  // After "--", every argument is taken as a file, even one that begins with '-'.
  bool options_done = false;
  QStringList files;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (!options_done && a == QStringLiteral("--")) {
      options_done = true;
    } else if (!options_done && (a == QStringLiteral("--help") || a == QStringLiteral("-h"))) {
      cl.help = true;
    } else if (!options_done && a == QStringLiteral("--version")) {
      cl.version = true;
    } else if (!options_done && a == QStringLiteral("--paths")) {
      cl.paths = true;
    } else if (!options_done && a == QStringLiteral("--average")) {
      cl.average = true;
    } else if (!options_done && a == QStringLiteral("--zizi")) {
      cl.zizi = true;
    } else if (!options_done && a == QStringLiteral("--ave")) {
      // The points of the moving average, as lumetra-convert takes them.
      const QString n = i + 1 < args.size() ? args[++i] : QString();
      static const QStringList points = {"1", "3", "5", "7", "9", "11"};
      cl.ave = static_cast<int>(points.indexOf(n));
      if (cl.ave < 0) {
        cl.error = QStringLiteral("--ave takes 1, 3, 5, 7, 9 or 11, not %1").arg(n);
        // Every error returns at once, so later arguments are never looked at.
        return cl;
      }
    } else if (!options_done && a == QStringLiteral("--screenshot")) {
      if (i + 1 >= args.size() || args[i + 1].isEmpty()) {
        cl.error = QStringLiteral("--screenshot needs the name of the picture to write");
        return cl;
      }
      cl.screenshot = args[++i];
    } else if (!options_done && a == QStringLiteral("--export-picture")) {
      if (i + 1 >= args.size() || args[i + 1].isEmpty()) {
        cl.error = QStringLiteral("--export-picture needs the name of the picture to write");
        return cl;
      }
      cl.export_picture = args[++i];
    } else if (!options_done && a == QStringLiteral("--size")) {
      // "800x600" splits into 800 and 600. "800x", "800" or "800x600x2" fails, because either the
      // part count is not 2 or toInt reports failure.
      const QStringList wh = i + 1 < args.size() ? args[i + 1].split(u'x') : QStringList();
      bool w_ok = false, h_ok = false;
      const int w = wh.size() == 2 ? wh[0].toInt(&w_ok) : 0;
      const int h = wh.size() == 2 ? wh[1].toInt(&h_ok) : 0;
      if (!w_ok || !h_ok || w < 100 || h < 100 || w > 20000 || h > 20000) {
        cl.error = QStringLiteral("--size needs WIDTHxHEIGHT in pixels, 100 to 20000 each");
        return cl;
      }
      cl.export_size = QSize(w, h);
      ++i;
    } else if (!options_done && a.startsWith(u'-') && a.size() > 1) {
      cl.error = QStringLiteral("unknown option %1").arg(a);
      return cl;
    } else {
      files.append(a);
    }
  }
  if (files.size() > 1) {
    cl.error = QStringLiteral("one file at a time");
    return cl;
  }
  if (!files.isEmpty()) cl.file = files.first();
  // Only the first combination that fails is reported. A --size given without --export-picture is
  // rejected even when the size is valid.
  if (!cl.export_size.isEmpty() && cl.export_picture.isEmpty())
    cl.error = QStringLiteral("--size belongs to --export-picture");
  else if (!cl.export_picture.isEmpty() && cl.file.isEmpty())
    cl.error = QStringLiteral("--export-picture needs the recording to draw");
  else if (!cl.export_picture.isEmpty() && !cl.screenshot.isEmpty())
    cl.error = QStringLiteral("one picture at a time");
  return cl;
}

// This runs before the toolkit starts, so it compares plain C strings. Only an exact match counts,
// and arguments after "--" are never looked at.
bool NeedsNoDisplay(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) return false;
    for (const char* option :
         {"--screenshot", "--help", "-h", "--version", "--paths", "--export-picture"})
      if (std::strcmp(argv[i], option) == 0) return true;
  }
  return false;
}

bool OpenAndApply(TForm1& form, const CommandLine& cl) {
  if (!cl.file.isEmpty() && !form.OpenFile(cl.file)) return false;
  // These run in order after the file is loaded. A disabled "Average" button is skipped without
  // error and still gives true.
  if (cl.ave >= 0) form.AveComboBox->setCurrentIndex(cl.ave);
  if (cl.average && form.DispMode2RadioButton->isEnabled()) form.DispMode2RadioButton->click();
  if (!cl.zizi) return true;
  if (!form.HDMSH1->isEnabled()) {
    form.Ui().ShowMessage(kTitleError,
                          "ZIZI processing is not available: it needs a recording, the separation "
                          "tool vidaV.exe and a PATH entry containing MATLAB.");
    return false;
  }
  // The result is whatever ZiziApplied holds after HDMSH1Click returns.
  form.HDMSH1Click();
  return ZiziApplied;
}

int RenderScreenshot(TForm1& form, const CommandLine& cl) {
  ConsoleUserInterface console;
  // The console dialogs replace the window's own, so messages from loading go to the terminal
  // instead of blocking on a dialog.
  form.screenshotMode = true;
  form.SetDialogs(&console);
  form.setAttribute(Qt::WA_DontShowOnScreen);
  form.show();
  const bool applied = OpenAndApply(form, cl);
  // Events already queued, such as layout and painting after the load, are handled before the
  // window is grabbed.
  QCoreApplication::processEvents();
  const bool saved = form.grab().toImage().save(cl.screenshot, "PNG");
  form.close();
  // The form must not keep a pointer to the local console once this function returns.
  form.SetDialogs(nullptr);
  if (!saved) std::fprintf(stderr, "lumetra: cannot write %s\n", qPrintable(cl.screenshot));
  // When the file failed to load, the picture is still saved, but the status is 1.
  return saved && applied ? 0 : 1;
}

QString PathsText(const TForm1& form) {
  const PROGRAM_PLACES_TYPE& places = Places();
  return QStringLiteral(
             "settings: %1\n"
             "manual: %2\n"
             "separation tool: %3\n"
             "ZIZI exchange: %4/%5XXXXXX\n")
      .arg(form.IniFileName, QFile::decodeName(places.manual.c_str()),
           QDir(QFile::decodeName(places.tool_folder.c_str()))
               .filePath(QString::fromLatin1(kZiziToolName)),
           QFile::decodeName(places.exchange.c_str()), QString::fromLatin1(kRunFolderPrefix));
}

}  // namespace lumetra
