// The viewer: `lumetra [OPTIONS] [FILE]`, `lumetra --screenshot PNG [OPTIONS] [FILE]`, or
// `lumetra --export-picture PICTURE [--size WxH] FILE`.
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>

#include "app/command_line.h"
#include "app/look.h"
#include "app/picture_export.h"
#include "app/tform1.h"
#include "places/version.h"

namespace {

int termination_pipe[2] = {-1, -1};

void OnTermination(int) {
  const char c = 0;
  (void)!::write(termination_pipe[1], &c, 1);
}

// Asked to end (a terminal's Ctrl+C, `kill`, the session ending), the window closes as Exit
// closes it, so that the settings are saved.
void CloseOnTermination(QWidget& window) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, termination_pipe) != 0) return;
  auto* notifier = new QSocketNotifier(termination_pipe[0], QSocketNotifier::Read, &window);
  QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
    char c;
    (void)!::read(termination_pipe[0], &c, 1);
    window.close();
  });
  struct sigaction sa {};
  sa.sa_handler = OnTermination;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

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
  // A screenshot is taken, and the usage, version and paths are shown, without a display when
  // there is none.
  if (lumetra::NeedsNoDisplay(argc, argv) && !HasDisplay()) qputenv("QT_QPA_PLATFORM", "offscreen");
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
  if (cl.version) {
    std::printf("lumetra %s\n", lumetra::kVersion);
    return 0;
  }
  lumetra::ApplyLook(app);
  if (!cl.export_picture.isEmpty())
    return lumetra::ExportPictureCommand(cl.export_picture, cl.export_size, cl.file);
  lumetra::TForm1 form;
  if (cl.paths) {
    std::fputs(qPrintable(lumetra::PathsText(form)), stdout);
    return 0;
  }
  if (!cl.file.isEmpty() && !QFileInfo(cl.file).isFile())
    std::fprintf(stderr, "lumetra: cannot open %s\n", qPrintable(cl.file));
  if (!cl.screenshot.isEmpty()) return lumetra::RenderScreenshot(form, cl);
  form.show();
  QTimer::singleShot(0, &form, [&form, cl] {
    lumetra::OpenAndApply(form, cl);
    // Only now: an end asked for afterwards saves what the command line chose.
    CloseOnTermination(form);
  });
  return app.exec();
}
