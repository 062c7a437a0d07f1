// Shared pieces of the window's tests: an offscreen application, Qt's temporary folders and a
// window whose dialogs the support layer's scripted user answers.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/look.h"
#include "app/tform1.h"
#include "graphs/navigation.h"
#include "processing/signals.h"
#include "store/controls.h"
#include "store/store.h"
#include "store/user_interface.h"
#include "store/view_state.h"
#include "support/files.h"
#include "support/graph_state.h"
#include "support/recordings.h"
#include "support/scripted_ui.h"

namespace lumetra::test {

// How QCOMPARE prints a message.
inline char* toString(const Message& m) {
  return QTest::toString(QString::fromStdString(m.title + ": " + m.text));
}

}  // namespace lumetra::test

namespace lumetra::apptest {

// ctest and a plain shell have no display: the window is then drawn off screen, on a screen
// of a common desktop's size.
inline void UseOffscreenWithoutDisplay() {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform == "offscreen" || (platform.isEmpty() && !qEnvironmentVariableIsSet("DISPLAY")))
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + LUMETRA_OFFSCREEN_CONFIG);
}

using namespace test;

class Folder {
 public:
  Folder() { QVERIFY2(dir_.isValid(), "no temporary folder"); }
  QString Path(const QString& name) const { return dir_.filePath(name); }
  std::string File(const QString& name) const {
    return QFile::encodeName(Path(name)).toStdString();
  }
  std::string Write(const QString& name, const std::string& bytes) const {
    QFile f(Path(name));
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write a fixture");
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return File(name);
  }
  QByteArray Read(const QString& name) const {
    QFile f(Path(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

 private:
  QTemporaryDir dir_;
};

// A window whose dialogs answer from `dialogs` and whose settings file lies in `dir`.
inline std::unique_ptr<TForm1> ScriptedWindow(const Folder& dir, ScriptedUi& dialogs) {
  auto form = std::make_unique<TForm1>();
  form->SetDialogs(&dialogs);
  form->IniFileName = dir.Path("lumetra.ini");
  return form;
}

// What every window test starts from: the program as just started, a folder of its own, a
// scripted user and, unless `with_window` is false, a window answering through that user.
struct WindowSession {
  std::unique_ptr<Folder> dir;
  std::unique_ptr<ScriptedUi> dialogs;
  std::unique_ptr<TForm1> form;

  void Begin(bool with_window = true) {
    ResetProgramWithGraphs();
    dir = std::make_unique<Folder>();
    dialogs = std::make_unique<ScriptedUi>();
    if (with_window) form = ScriptedWindow(*dir, *dialogs);
  }
  void End() {
    form.reset();
    ResetProgramWithGraphs();
  }
};

}  // namespace lumetra::apptest

// A Qt Test program of the window: offscreen without a display, with the window's looks.
#define LUMETRA_APP_TEST_MAIN(TestObject)           \
  int main(int argc, char** argv) {                 \
    lumetra::apptest::UseOffscreenWithoutDisplay(); \
    QApplication app(argc, argv);                   \
    lumetra::ApplyLook(app);                        \
    TestObject tc;                                  \
    return QTest::qExec(&tc, argc, argv);           \
  }
