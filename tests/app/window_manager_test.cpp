// The window under a real window manager (openbox on Xvfb): where it comes back after a
// restart, with the frame that the manager draws around it. The offscreen platform has no
// frame to speak of, so these faults only show here.
#include <QElapsedTimer>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "app/qt_dialogs.h"
#include "app/window_settings.h"
#include "app_test.h"

using namespace lumetra;
using namespace lumetra::apptest;

namespace {

// Xvfb and openbox for the length of the run; `error` says why there is no display.
struct XSession {
  QProcess server, manager;
  QTemporaryDir dir;
  QString error;

  bool Start() {
    if (!dir.isValid()) return Fail("no temporary folder");
    // The server writes the number of a free display once it accepts clients.
    server.start(QStringLiteral("Xvfb"),
                 {"-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
    if (!server.waitForStarted(10000))
      return Fail("Xvfb cannot be started: " + server.errorString());
    QElapsedTimer t;
    t.start();
    QByteArray number;
    while (!number.contains('\n') && t.elapsed() < 20000 && server.state() == QProcess::Running) {
      server.waitForReadyRead(200);
      number += server.readAllStandardOutput();
    }
    if (!number.contains('\n'))
      return Fail("Xvfb did not start: " + QString::fromLocal8Bit(server.readAllStandardError()));
    const QString display = ":" + QString::fromLatin1(number.trimmed());
    qputenv("DISPLAY", display.toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");

    // openbox runs its start-up command once it manages the screen.
    const QString ready = dir.filePath("ready");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    manager.setProcessEnvironment(env);
    manager.start(QStringLiteral("openbox"), {"--sm-disable", "--startup", "touch " + ready});
    if (!manager.waitForStarted(10000))
      qFatal("openbox cannot be started (is it installed?): %s", qPrintable(manager.errorString()));
    t.restart();
    while (!QFile::exists(ready) && t.elapsed() < 20000) QThread::msleep(50);
    if (!QFile::exists(ready)) qFatal("openbox did not start on %s", qPrintable(display));
    return true;
  }

  void Stop() {
    for (QProcess* p : {&manager, &server}) {
      if (p->state() == QProcess::NotRunning) continue;
      p->terminate();
      if (!p->waitForFinished(5000)) {
        p->kill();
        p->waitForFinished();
      }
    }
  }

  bool Fail(const QString& why) {
    error = why;
    Stop();
    return false;
  }
};

XSession* display = nullptr;

}  // namespace

class WindowManagerTest : public QObject, WindowSession {
  Q_OBJECT

  // Shows a window reading and writing the settings in `dir` and waits until the manager has
  // framed and placed it.
  std::unique_ptr<TForm1> Start() {
    auto form = ScriptedWindow(*dir, *dialogs);
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get(), 10000)) return nullptr;
    // The frame is known once the manager has reparented the window.
    QElapsedTimer t;
    t.start();
    while (form->frameGeometry() == form->geometry() && t.elapsed() < 10000) QTest::qWait(20);
    if (form->frameGeometry() == form->geometry()) return nullptr;
    Settle();
    return form;
  }

  // Lets the manager's answers to the last requests arrive.
  static void Settle() {
    for (int i = 0; i < 10; ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QTest::qWait(30);
    }
  }

 private slots:
  void initTestCase() {
    if (!display->error.isEmpty()) QSKIP(qPrintable(display->error));
  }

  void init() { Begin(false); }
  void cleanup() { End(); }

  // The user puts the window somewhere and gives it a size; ten restarts later it is still
  // exactly there, frame and all.
  void restartsKeepThePlaceAndSize() {
    const QRect wanted(210, 140, 1180, 760);  // outer bounds, frame included
    {
      auto form = Start();
      QVERIFY(form);
      form->resize(wanted.width() - (form->frameGeometry().width() - form->width()),
                   wanted.height() - (form->frameGeometry().height() - form->height()));
      form->move(wanted.topLeft());
      QTRY_COMPARE_WITH_TIMEOUT(form->frameGeometry(), wanted, 5000);
      form->close();
    }
    const WindowSettings first = ReadWindowSettings(dir->Path("lumetra.ini"));
    for (int run = 0; run < 10; ++run) {
      auto form = Start();
      QVERIFY(form);
      QCOMPARE(form->frameGeometry(), wanted);
      form->close();
      const WindowSettings s = ReadWindowSettings(dir->Path("lumetra.ini"));
      QCOMPARE(QRect(s.left, s.top, s.width, s.height),
               QRect(first.left, first.top, first.width, first.height));
    }
  }

  // A window stored beyond every screen comes back whole on the screen; one stored larger
  // than the screen fits it.
  void storedBoundsTheScreenCannotShow_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::newRow("off screen") << QByteArray(
        "[Form]\nTop=3000\nLeft=5000\nWidth=1100\nHeight=700\n");
    QTest::newRow("huge") << QByteArray(
        "[Form]\nTop=10\nLeft=10\nWidth=1000000000\nHeight=1000000000\n");
  }

  void storedBoundsTheScreenCannotShow() {
    QFETCH(QByteArray, ini);
    dir->Write("lumetra.ini", ini.toStdString());
    auto form = Start();
    QVERIFY(form);
    const QRect screen = form->screen()->geometry();
    QVERIFY2(screen.contains(form->frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(form->frameGeometry().x())
                            .arg(form->frameGeometry().y())
                            .arg(form->frameGeometry().width())
                            .arg(form->frameGeometry().height())));
    form->close();
    const WindowSettings s = ReadWindowSettings(dir->Path("lumetra.ini"));
    QVERIFY(s.width <= screen.width() && s.height <= screen.height());
  }

  // The window manager shortens a title that does not fit its box; the box is made wide
  // enough for the whole title.
  void messageBoxTitlesShowWhole() {
    auto form = Start();
    QVERIFY(form);
    for (const char* title : {"ERROR", "CAUTION"}) {
      const auto box = MakeMessageBox(form.get(), title, "Help file not found.", false);
      box->show();
      QVERIFY(QTest::qWaitForWindowExposed(box.get(), 10000));
      Settle();
      const int needed = box->fontMetrics().horizontalAdvance(title);
      QVERIFY2(box->width() >= needed + kTitleBarAllowance,
               qPrintable(QString::number(box->width())));
      box->close();
    }
  }
};

int main(int argc, char** argv) {
  XSession d;
  display = &d;
  if (!d.Start()) qputenv("QT_QPA_PLATFORM", "offscreen");
  int result;
  {
    QApplication app(argc, argv);
    lumetra::ApplyLook(app);
    WindowManagerTest tc;
    result = QTest::qExec(&tc, argc, argv);
  }
  d.Stop();
  return result;
}

#include "window_manager_test.moc"
