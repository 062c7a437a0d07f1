// Shared pieces of the window's tests: an offscreen application, a clean program state, a
// user whose answers are scripted, temporary folders and small recordings of every format.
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

namespace lumetra::apptest {

// ctest and a plain shell have no display: the window is then drawn off screen, on a screen
// of a common desktop's size.
inline void UseOffscreenWithoutDisplay() {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform == "offscreen" ||
      (platform.isEmpty() && !qEnvironmentVariableIsSet("DISPLAY")))
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + LUMETRA_OFFSCREEN_CONFIG);
}

// The program as just started, with the window at its designed width.
inline void ResetProgram() {
  ResetStoreToProgramStart();
  Controls = CONTROLS_TYPE{};
  SelCh = 0;
  ZiziReady = false;
  DerivedSignalsWanted = true;
  AverageRecomputePending = false;
  DispWidth = kDesignDispWidth;
  SamplesPerPixel = 1;
  MaxSamplesPerPixel = 1;
  TimeGrid = 0;
  CursorIndex = -1;
  VertOffset = 0;
  StatusBarText.clear();
  ScrollState = SCROLLBAR_STATE{};
  LastScrollPos = -1;
}

struct Message {
  std::string title, text;
  bool operator==(const Message&) const = default;
};

inline char* toString(const Message& m) {
  return QTest::toString(QString::fromStdString(m.title + ": " + m.text));
}

// Answers the dialogs from scripts and keeps what the commands showed and asked.
class ScriptedDialogs : public UserInterface {
 public:
  void ShowMessage(std::string_view title, std::string_view text) override {
    messages.push_back({std::string(title), std::string(text)});
  }
  std::optional<std::string> ChooseOpenFile() override {
    ++open_dialogs;
    return Next(open_files);
  }
  std::optional<std::string> ChooseSaveFile() override {
    ++save_dialogs;
    return Next(save_files);
  }
  bool AskYesNo(std::string_view title, std::string_view text) override {
    questions.push_back({std::string(title), std::string(text)});
    if (answers.empty()) return false;
    const bool a = answers.front();
    answers.pop_front();
    return a;
  }
  void SetBusy(bool b) override { busy += b ? 1 : -1; }
  void Repaint(unsigned graphs) override { repainted |= graphs; }

  std::deque<std::optional<std::string>> open_files, save_files;
  std::deque<bool> answers;
  std::vector<Message> messages, questions;
  unsigned repainted = 0;
  int busy = 0;  // back at 0 after every command
  int open_dialogs = 0, save_dialogs = 0;

 private:
  static std::optional<std::string> Next(std::deque<std::optional<std::string>>& q) {
    if (q.empty()) return std::nullopt;
    auto v = q.front();
    q.pop_front();
    return v;
  }
};

// --- Recordings --------------------------------------------------------------------------

inline std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// `text` with its line `index` (0-based, CR LF lines) replaced.
inline std::string ReplaceLine(const std::string& text, int index, const std::string& line) {
  std::size_t begin = 0;
  for (int i = 0; i < index; ++i) begin = text.find("\r\n", begin) + 2;
  const std::size_t end = text.find("\r\n", begin);
  return text.substr(0, begin) + line + text.substr(end);
}

inline std::string Two(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

inline std::string Clock(int i) {
  return std::to_string(i / 3600) + ":" + Two(i / 60 % 60) + ":" + Two(i % 60);
}

// A double-byte character as the devices write their Japanese labels; read as one "?".
inline const std::string kWide = "\x82\xA0";

// A wearable recording of channel `ch`: `rows` rows one period apart, values from the row.
inline std::string WearableFile(int ch, int rows, int period = 100, int start_second = 7) {
  const std::string& w = kWide;
  std::vector<std::string> l = {w + w + "," + w + w + "," + w + w + ",," + w + w + w + w + ",2021" +
                                    w + ",03" + w + "04" + w + ",05" + w + "06" + w +
                                    Two(start_second) + w,
                                w + w + ",WEARABLE", "ch,a,b,c,d,e,f,g,h,i,j,Kq70",
                                std::to_string(ch) + "," + std::to_string(period),
                                "EVENT,TIME,SEQ,GX,GY,GZ,OXY,DXY,TOT,OXY4,DXY4,X,STO2,Y"};
  for (int i = 0; i < rows; ++i) {
    const std::string v = std::to_string(i + ch);
    l.push_back("," + Clock(i) + "," + std::to_string(i % 256) + ",0.1,0.2,-0.9," + v + ",-" + v +
                ",2," + v + ",1,0,60.5,0");
  }
  return Lines(l);
}

inline std::string Titles(int fields) {
  return "TIME,SEQ" + std::string(static_cast<std::size_t>(fields - 2), ',');
}

inline std::string ModelRowStart(int i) {
  return Clock(i) + "," + std::to_string(i + 1) + ",,0.1,0.2,-0.9,";
}

// Rows begin with time, sequence, an empty field, the accelerations and an empty event field;
// channel c of row i holds i + 1 + c in OXHb, so the channel average tells which channels count.
inline std::string Model1File(int rows) {
  std::vector<std::string> l = {"START 2021/03/04 05:06:07,RATE,100,", "END 2021/03/04 06:06:07",
                                "CH1,CH2,CH3,CH4", Titles(43)};
  for (int i = 0; i < rows; ++i) {
    std::string r = ModelRowStart(i);
    for (int c = 0; c < 4; ++c) r += ",,,x," + std::to_string(i + 1 + c) + ",-1,2,60.5,1,-1";
    l.push_back(r);
  }
  return Lines(l);
}

inline std::string Model2File(int rows) {
  std::vector<std::string> l = {"S/N,Kq702A,RATE,200", "START 2021/03/04 05:06:07",
                                "END 2021/03/04 06:06:07", "CH1,CH2,CH3,CH4,CH5", Titles(47)};
  for (int i = 0; i < rows; ++i) {
    std::string r = ModelRowStart(i);
    for (int c = 0; c < 5; ++c) r += ",,," + std::to_string(i + 1 + c) + ",-1,2,60.5,1,-1";
    l.push_back(r);
  }
  return Lines(l);
}

inline std::string Model3File(int rows, const std::string& id = "Kq703") {
  std::vector<std::string> l = {"S/N," + id + ",RATE,100", "START 2021/03/04 05:06:07",
                                "END 2021/03/04 06:06:07", "CH1,CH2", Titles(17)};
  for (int i = 0; i < rows; ++i) {
    std::string r = ModelRowStart(i);
    for (int c = 0; c < 2; ++c) r += ",," + std::to_string(i + 1 + c) + ",-1,2,60.5";
    l.push_back(r);
  }
  return Lines(l);
}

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
inline std::unique_ptr<TForm1> ScriptedWindow(const Folder& dir, ScriptedDialogs& dialogs) {
  auto form = std::make_unique<TForm1>();
  form->SetDialogs(&dialogs);
  form->IniFileName = dir.Path("lumetra.ini");
  return form;
}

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
