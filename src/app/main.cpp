// The viewer: `lumetra [FILE]`, `lumetra --screenshot PNG [FILE]`, or
// `lumetra --export-picture PICTURE [--size WxH] FILE`.
#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <csignal>
#include <cstdio>

#include "app/command_line.h"
#include "app/look.h"
#include "app/picture_export.h"
#include "app/tform1.h"

namespace {

bool HasDisplay() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY") ||
         qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
#else
  return true;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  // Past the file size limit a write then fails and is reported, and the incomplete file is
  // removed, instead of the window vanishing with the user's work.
  std::signal(SIGXFSZ, SIG_IGN);
  // A screenshot is taken without a display when there is none.
  if (lumetra::WantsScreenshot(argc, argv) && !HasDisplay())
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const lumetra::CommandLine cl = lumetra::ParseCommandLine(app.arguments().mid(1));
  if (!cl.error.isEmpty()) {
    std::fprintf(stderr, "lumetra: %s\n%s", qPrintable(cl.error), lumetra::kUsage);
    return 2;
  }
  if (cl.help) {
    std::fputs(lumetra::kUsage, stdout);
    return 0;
  }
  lumetra::ApplyLook(app);
  if (!cl.export_picture.isEmpty())
    return lumetra::ExportPictureCommand(cl.export_picture, cl.export_size, cl.file);
  lumetra::TForm1 form;
  if (!cl.screenshot.isEmpty()) {
    if (!cl.file.isEmpty() && !QFileInfo(cl.file).isFile())
      std::fprintf(stderr, "lumetra: cannot open %s\n", qPrintable(cl.file));
    // The picture is still written when the file fails: it shows what the window showed.
    // The status tells a script that it is not the recording.
    bool loaded = false;
    if (lumetra::RenderScreenshot(form, cl.file, cl.screenshot, loaded)) return loaded ? 0 : 1;
    std::fprintf(stderr, "lumetra: cannot write %s\n", qPrintable(cl.screenshot));
    return 1;
  }
  form.show();
  if (!cl.file.isEmpty()) {
    if (!QFileInfo(cl.file).isFile())
      std::fprintf(stderr, "lumetra: cannot open %s\n", qPrintable(cl.file));
    QTimer::singleShot(0, &form, [&form, file = cl.file] { form.OpenFile(file); });
  }
  return app.exec();
}
