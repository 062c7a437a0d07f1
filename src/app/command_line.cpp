#include "app/command_line.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <cstdio>
#include <cstring>

#include "app/tform1.h"
#include "store/console_ui.h"

namespace lumetra {

CommandLine ParseCommandLine(const QStringList& args) {
  CommandLine cl;
  bool options_done = false;
  QStringList files;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (!options_done && a == QStringLiteral("--")) {
      options_done = true;
    } else if (!options_done && (a == QStringLiteral("--help") || a == QStringLiteral("-h"))) {
      cl.help = true;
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
  if (!cl.export_size.isEmpty() && cl.export_picture.isEmpty())
    cl.error = QStringLiteral("--size belongs to --export-picture");
  else if (!cl.export_picture.isEmpty() && cl.file.isEmpty())
    cl.error = QStringLiteral("--export-picture needs the recording to draw");
  else if (!cl.export_picture.isEmpty() && !cl.screenshot.isEmpty())
    cl.error = QStringLiteral("one picture at a time");
  return cl;
}

bool WantsScreenshot(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) return false;
    if (std::strcmp(argv[i], "--screenshot") == 0) return true;
    if (std::strcmp(argv[i], "--export-picture") == 0) return true;
  }
  return false;
}

bool RenderScreenshot(TForm1& form, const QString& file, const QString& png, bool& loaded) {
  ConsoleUserInterface console;
  form.screenshotMode = true;
  form.SetDialogs(&console);
  form.setAttribute(Qt::WA_DontShowOnScreen);
  form.show();
  loaded = file.isEmpty() || form.OpenFile(file);
  QCoreApplication::processEvents();
  const bool saved = form.grab().toImage().save(png, "PNG");
  form.close();
  form.SetDialogs(nullptr);
  return saved;
}

}  // namespace lumetra
