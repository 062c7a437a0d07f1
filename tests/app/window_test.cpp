// The main window as a user meets it: its controls at start, after opening each kind of
// file and after Open Add, the clicks on them, the messages, Save's overwrite question, the
// settings file, Help, About, drops and resizing. Dialogs are answered by a script.
#include <fcntl.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QSvgRenderer>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <cstdio>
#include <functional>
#include <memory>

#include "app/export_dialogs.h"
#include "app/picture_export.h"
#include "app/qt_dialogs.h"
#include "app/tform1.h"
#include "app/tform2.h"
#include "app/widgets.h"
#include "app/window_settings.h"
#include "app_test.h"
#include "export/save.h"
#include "ingest/open.h"
#include "ingest/open_add.h"
#include "ingest/open_command.h"
#include "processing/handlers.h"

using namespace lumetra;
using namespace lumetra::apptest;

namespace {

// A processing-result file of a model-1 recording, saved in Average mode with CH2 unticked.
QByteArray AverageResultFile(const Folder& dir) {
  // Called again after saving, so the fixture comes from the same starting state each time it is
  // built and whoever called it also gets that state back.
  ResetProgramWithGraphs();
  // A ScriptedUi of its own, so anything the fixture's commands report lands in ui.messages and
  // never in the running test's dialogs record.
  ScriptedUi ui;
  // Ten numbered model-1 records under the name m1.csv. That name shows up later in the result
  // notice as "(Original:m1.csv)" and in the saved SOURCE field.
  OpenCommand(dir.Write("m1.csv", NumberedModel1File(10)), ui);
  // Index 1 is the second display mode, Average. This is the mode a result file is said to be
  // saved in, and the mode the window forces when such a file is opened again.
  CheckDispMode(1, ui);
  // Channel index 1 is CH2. With CH1, CH3 and CH4 still ticked, the reopened file shows the
  // check-box mask 0b1101, which is 13.
  SetChCheckBox(1, false, ui);
  const std::string out = dir.File("result.csv");
  // A failed save stops the whole run, because every row built on this fixture would otherwise
  // fail for a reason unrelated to that row. The first scripted message, if there is one, says
  // why.
  if (!SaveResultFile(out, ui))
    qFatal("the result fixture was not saved: %s",
           ui.messages.empty() ? "" : ui.messages[0].text.c_str());
  ResetProgramWithGraphs();
  // Returned as bytes, so each caller can write it under its own name and folder. Nothing here
  // depends on `dir` staying alive.
  return dir.Read("result.csv");
}

// Standard error sent to a file while one lives.
class StandardErrorTo {
 public:
  // saved_ keeps a duplicate of the original descriptor 2, so the destructor can put standard
  // error back.
  explicit StandardErrorTo(const std::string& path) : saved_(dup(STDERR_FILENO)) {
    // Flushed before the swap, so text already buffered goes to the old destination and not into
    // the capture file.
    std::fflush(stderr);
    // Truncated on open, so the file holds only what was written while this object lives.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // From here on, descriptor 2 refers to the file.
    dup2(fd, STDERR_FILENO);
    // The file's own descriptor is no longer needed once descriptor 2 points at the same open
    // file.
    close(fd);
  }
  ~StandardErrorTo() {
    // Flushed before restoring, so everything written during the capture is in the file before the
    // caller reads it.
    std::fflush(stderr);
    // Descriptor 2 goes back to where it pointed before the constructor ran.
    dup2(saved_, STDERR_FILENO);
    // The duplicate is owned by this object and released once it has been used to restore.
    close(saved_);
  }

 private:
  // The copy of the original standard-error descriptor taken in the constructor.
  int saved_;
};

// One bit per CH check box, channel 1 in bit 0.
template <class Property>
int Mask(const std::array<QCheckBox*, kChannels>& boxes, Property property) {
  // Bit i stands for channel i + 1. For example, if CH1, CH3 and CH4 answer true, the loop sets
  // bits 0, 2 and 3 and gives 0b1101.
  int m = 0;
  for (int i = 0; i < kChannels; ++i)
    if (std::invoke(property, boxes[i])) m |= 1 << i;
  return m;
}

// isHidden reads only the widget's own hidden flag. So this gives the designed visibility even
// before the window is shown, when isVisible would be false for every child.
bool Shown(const QWidget* w) { return !w->isHidden(); }

}  // namespace

// Each test runs on a fresh form set up by Begin() in init and torn down by End() in cleanup.
// form, dialogs and dir come from WindowSession.
class WindowTest : public QObject, WindowSession {
  Q_OBJECT
  QStringList opened_documents;

  // The window reads its settings file when it is shown (see settingsRestoredAtShow). A test that
  // writes lumetra.ini therefore does so before calling this.
  void Show() {
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  }

  // The scripted dialogs hand out queued paths in push_back order, one per open dialog. Queuing
  // std::nullopt instead stands for the user cancelling.
  void Open(const std::string& path) {
    dialogs->open_files.push_back(path);
    form->O1->trigger();
  }

  // Same as Open but through O2. O2 is visible only after a Kq70 recording has been opened.
  void OpenAdd(const std::string& path) {
    dialogs->open_files.push_back(path);
    form->O2->trigger();
  }

  // Looks the control up by objectName. A missing name stops the run and names the control,
  // instead of failing later on a null pointer.
  template <class T>
  T* W(const QString& name) {
    T* w = form->findChild<T*>(name);
    if (!w) qFatal("no control %s", qPrintable(name));
    return w;
  }

 private slots:
  // opened_documents is cleared per test, because the list lives as long as the test object, not
  // the form.
  void init() {
    Begin();
    opened_documents.clear();
    // The stub records the path and reports failure. Help therefore reaches its "Help file not
    // found." message without any viewer being started.
    form->openDocument = [this](const QString& path) {
      opened_documents << path;
      return false;
    };
  }

  // The form goes first, so anything it does on destruction has already happened when busy is
  // checked. Every busy state begun during the test must have been ended.
  void cleanup() {
    form.reset();
    QCOMPARE(dialogs->busy, 0);
    End();
  }

  // --- The window as designed -------------------------------------------------------------

  void designedControls_data() {
    QTest::addColumn<QString>("name");
    // A width of -1 skips the size check. For a label this is because its width follows its text.
    QTest::addColumn<QRect>("geometry");  // width -1: a label sized to its text
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("enabled");
    // -1 means the row is not a button, so no checked state is compared.
    QTest::addColumn<int>("checked");  // -1: not a button
    // Defaults: shown, enabled and not a button. Most rows only give what differs from that.
    auto row = [](const char* name, QRect r, const char* text, bool visible = true,
                  bool enabled = true, int checked = -1) {
      QTest::newRow(name) << QString::fromLatin1(name) << r << QString::fromLatin1(text) << visible
                          << enabled << checked;
    };
    // Labels are checked by position and text only. Their size is left to the text-width check in
    // designedControls.
    auto label = [&](const char* name, int x, int y, const char* text, bool visible = true) {
      row(name, QRect(x, y, -1, -1), text, visible);
    };
    label("Label1", 306, 15, "Disp. Mode");
    label("Label2", 306, 47, "Data Mode");
    label("StartTimeLabel1", 826, 16, "Start", false);
    label("EndTimeLabel1", 826, 32, "End", false);
    label("CountLabel1", 826, 48, "Count", false);
    label("StartTimeLabel2", 886, 16, "StartTimeLabel", false);
    label("EndTimeLabel2", 886, 32, "EndTimeLabel", false);
    label("CountLabel2", 886, 48, "CountLabel", false);
    label("InfoLabel", 922, 524, "InfoLabel", false);
    label("gxLabel", 922, 449, "Acc. X");
    label("gyLabel", 922, 468, "Acc. Y");
    label("gzLabel", 922, 487, "Acc. Z");
    // Positions are relative to the parent. For example, Region1CheckBox at 8,10 sits inside
    // GroupBox1, not at the window's 8,10.
    row("GroupBox1", QRect(8, 8, 281, 58), "");
    // The Brain check box starts disabled though ticked. controlsAfterOpening shows it enabled
    // only for recordings with a surface region.
    row("Region1CheckBox", QRect(8, 10, 49, 17), "Brain", true, false, 1);
    row("Region1Data1CheckBox", QRect(72, 10, 17, 17), "", true, true, 1);
    label("Region1Data1Label", 90, 11, "OXHb");
    row("Region1Data2CheckBox", QRect(127, 10, 18, 17), "", true, true, 0);
    label("Region1Data2Label", 144, 11, "DXHb");
    row("Region1Data3CheckBox", QRect(176, 10, 17, 17), "", true, true, 0);
    label("Region1Data3Label", 193, 11, "TOHb");
    row("Region1Data4CheckBox", QRect(231, 10, 18, 17), "", true, true, 1);
    label("Region1Data4Label", 248, 11, "StO2");
    row("Region2CheckBox", QRect(8, 33, 58, 17), "Surface", false, true, 0);
    row("Region2Data1CheckBox", QRect(72, 33, 17, 17), "", false, true, 0);
    label("Region2Data1Label", 90, 34, "OXHb", false);
    row("Region2Data2CheckBox", QRect(127, 33, 18, 17), "", false, true, 0);
    label("Region2Data2Label", 144, 34, "DXHb", false);
    // OriginPanel itself is hidden. Its children still count as shown, because Shown reads only
    // each widget's own flag.
    row("OriginPanel", QRect(184, 31, 94, 24), "", false);
    row("OriginCheckBox", QRect(7, 3, 18, 17), "", true, true, 1);
    label("OriginLabel", 24, 4, "Original data");
    row("GroupBox2", QRect(370, 8, 217, 27), "");
    row("DispMode1RadioButton", QRect(16, 5, 113, 17), "Comparison", true, true, 1);
    row("DispMode2RadioButton", QRect(135, 5, 66, 17), "Average", true, true, 0);
    row("GroupBox3", QRect(370, 40, 217, 27), "");
    row("Mode1RadioButton", QRect(16, 5, 113, 17), "Normal", true, true, 1);
    row("Mode2RadioButton", QRect(135, 5, 79, 17), "Differential", true, true, 0);
    row("GroupBox4", QRect(617, 8, 96, 58), "Moving avg.");
    row("AveComboBox", QRect(12, 26, 72, 21), "none");
    row("GroupBox5", QRect(719, 8, 96, 58), "Scaling");
    row("AmpComboBox", QRect(20, 26, 57, 21), "x1");
    row("GroupBox6", QRect(916, 70, 78, 203), "CH Select");
    // Rows for CH1 to CH8 come from a formula: each row is 22 pixels below the last, so CH3 is at
    // top 24 + 44 = 68. Only CH1 and CH2 are shown at start, and only CH1's radio button is
    // checked.
    for (int n = 1; n <= kChannels; ++n) {
      const int top = 24 + 22 * (n - 1);
      const QByteArray box = QStringLiteral("CH%1CheckBox").arg(n).toLatin1();
      const QByteArray radio = QStringLiteral("CH%1RadioButton").arg(n).toLatin1();
      const QByteArray caption = QStringLiteral("CH%1").arg(n).toLatin1();
      row(box.constData(), QRect(6, top, 18, 17), "", n <= 2, true, 1);
      row(radio.constData(), QRect(30, top, 42, 17), caption.constData(), n <= 2, true, n == 1);
    }
    // The readout box starts hidden. windowStopsAtItsMinimum later checks where it moves.
    row("ReadoutGroupBox", QRect(916, 290, 78, 143), "", false);
    row("Panel1", QRect(8, 72, 900, 360), "");
    row("Panel2", QRect(0, 0, 900, 240), "");
    row("PaintBox1", QRect(2, 2, 896, 236), "");
    row("Splitter1", QRect(0, 240, 900, 3), "");
    row("Panel3", QRect(0, 243, 900, 117), "");  // the hidden scroll bar leaves it 17 more
    row("PaintBox2", QRect(2, 2, 896, 113), "");
    // All -1 skips both the position and the size checks. Only the bar's hidden state is compared.
    row("ScrollBar1", QRect(-1, -1, -1, -1), "", false);
    row("Panel4", QRect(8, 440, 900, 106), "");
    row("PaintBox3", QRect(2, 2, 896, 102), "");
  }

  // Runs once per data row without the window being shown. This is why visibility goes through
  // Shown and not isVisible.
  void designedControls() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(bool, visible);
    QFETCH(bool, enabled);
    QFETCH(int, checked);
    QWidget* w = W<QWidget>(name);
    // Negative coordinates turn the position check off, as for ScrollBar1.
    if (geometry.x() >= 0) QCOMPARE(w->pos(), geometry.topLeft());
    if (geometry.width() >= 0) QCOMPARE(w->size(), geometry.size());
    if (auto* l = qobject_cast<QLabel*>(w)) {
      QCOMPARE(l->text(), text);
      // A label is as wide as its text: nothing of it is cut off.
      QVERIFY(l->width() >= l->fontMetrics().horizontalAdvance(text));
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      QCOMPARE(b->text(), text);
      QCOMPARE(int(b->isChecked()), checked);
      // The caption fits beside the indicator.
      const bool radio = qobject_cast<QRadioButton*>(b);
      // The indicator width comes from the current style, so the fit check follows whatever style
      // the application runs with.
      const int indicator = b->style()->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth
                                                          : QStyle::PM_IndicatorWidth);
      const int spacing = b->style()->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing
                                                        : QStyle::PM_CheckBoxLabelSpacing);
      // A button without text needs only its indicator. Otherwise it needs the indicator, the
      // style's spacing and the text advance. For instance, a 13-pixel indicator, 4 of spacing and
      // a 30-pixel caption need a button at least 47 wide.
      const int needed =
          indicator + (text.isEmpty() ? 0 : spacing + b->fontMetrics().horizontalAdvance(text));
      QVERIFY2(needed <= b->width(), qPrintable(QString::number(needed)));
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
      QCOMPARE(g->title(), text);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
      QCOMPARE(c->currentText(), text);
    }
    // Visibility and enabled state are compared for every row, whatever kind of control it is.
    QCOMPARE(Shown(w), visible);
    QCOMPARE(w->isEnabled(), enabled);
  }

  void designedLooks() {
    QCOMPARE(form->windowTitle(), QStringLiteral("Lumetra"));
    // The family is checked only when the Tahoma file exists. Without it, the font would resolve
    // to whatever substitute the system picks.
    if (QFile::exists(kTahomaPath))
      QCOMPARE(QFontInfo(form->font()).family(), QStringLiteral("Tahoma"));
    QCOMPARE(form->font().pixelSize(), kFontPixelSize);
    auto colour = [&](const char* label) {
      return W<QLabel>(label)->palette().color(QPalette::WindowText);
    };
    QCOMPARE(colour("gxLabel"), QColor(255, 0, 0));
    QCOMPARE(colour("gyLabel"), QColor(0, 0, 255));
    QCOMPARE(colour("gzLabel"), QColor(0, 128, 0));
    QCOMPARE(colour("OriginLabel"), QColor(128, 128, 0));
    QCOMPARE(colour("DXHb4Label"), QColor(0, 255, 255));
    // Ten series colours. The last four repeat earlier ones: red, blue, magenta and cyan.
    const QColor series[kSeries] = {{255, 0, 0},   {0, 0, 255},   {0, 128, 0}, {128, 0, 128},
                                    {255, 0, 255}, {0, 255, 255}, {255, 0, 0}, {0, 0, 255},
                                    {255, 0, 255}, {0, 255, 255}};
    for (int s = 0; s < kSeries; ++s) QCOMPARE(form->SeriesColors[s], series[s]);
    for (int i = 0; i < kChannels; ++i) {
      // The ChCheckBoxes array must run in CH order, because the Mask bits and channel indices
      // elsewhere rely on index i meaning CH i + 1.
      QCOMPARE(form->ChCheckBoxes[i]->objectName(), QStringLiteral("CH%1CheckBox").arg(i + 1));
      // The radio button's Tag is zero-based, so CH1 carries 0 and matches SelCh's numbering.
      QCOMPARE(form->ChRadioButtons[i]->property("Tag").toInt(), i);
    }
    QCOMPARE(form->Panel3->Color(), QColor(Qt::white));
    QCOMPARE(W<QComboBox>("AveComboBox")->count(), kAveItemCount);
    // Index 6 is the largest scaling, x16. clicksRunTheHandlers selects the same index.
    QCOMPARE(W<QComboBox>("AmpComboBox")->itemText(6), QStringLiteral("x16"));
    QVERIFY(form->IniFileName.endsWith(QStringLiteral(".ini")));
  }

  // The menu is flattened into one line per entry: "objectName text" for each top-level menu, then
  // per action either "-" for a separator, "hidden", or the visible action's enabled state.
  void designedMenu() {
    const QStringList expected = {"F1 File(&F)",
                                  "O1 Open(&O) visible enabled",
                                  "O2 Open Add(&A) hidden",
                                  "S1 Save(&S) visible disabled",
                                  "Export1 Export(&E) visible enabled",
                                  "N2 -",
                                  "U1 Print Setup(&U) visible enabled",
                                  "P1 Print(&P) visible enabled",
                                  "N3 -",
                                  "X1 Exit(&X) visible enabled",
                                  "N1 View(&V)",
                                  "I1 Initialize(&I) visible enabled",
                                  "WholeRecording1 Whole Recording(&W) visible enabled",
                                  "ZoomIn1 Zoom In(&Z) visible enabled",
                                  "ZoomOut1 Zoom Out(&O) visible enabled",
                                  "ProcessingP1 Processing(&P)",
                                  "HDMSH1 ZIZI(&H) visible disabled",
                                  "H1 Help(&H)",
                                  "H2 Help(&H) visible enabled",
                                  "A1 About(&A) visible enabled"};
    QStringList got;
    // Every top-level entry of the menu bar is expected to carry a menu.
    for (QAction* top : form->menuBar()->actions()) {
      got << top->menu()->objectName() + " " + top->text();
      for (QAction* a : top->menu()->actions())
        got << a->objectName() + " " +
                   (a->isSeparator() ? QStringLiteral("-")
                    : !a->isVisible()
                        ? a->text() + " hidden"
                        : a->text() + (a->isEnabled() ? " visible enabled" : " visible disabled"));
    }
    QCOMPARE(got, expected);
  }

  // --- Start-up and the settings file ------------------------------------------------------

  void firstStartUsesDefaults() {
    // No settings file has been written, so every control shows its built-in default.
    Show();
    // x0.5 is the same default that settingsRestoredAtShow expects back as index 1 when a stored
    // index falls outside the list.
    QCOMPARE(form->AmpComboBox->currentText(), QStringLiteral("x0.5"));
    QCOMPARE(form->AveComboBox->currentText(), QStringLiteral("none"));
    const std::pair<QCheckBox*, bool> checks[] = {
        {form->Region1CheckBox, true},       {form->Region2CheckBox, false},
        {form->Region1Data1CheckBox, true},  {form->Region1Data2CheckBox, false},
        {form->Region1Data3CheckBox, false}, {form->Region1Data4CheckBox, true},
        {form->Region2Data1CheckBox, false}, {form->Region2Data2CheckBox, false}};
    for (const auto& [box, on] : checks) QCOMPARE(box->isChecked(), on);
    // The client height stays fixed by the design, so the central widget gets what is left after
    // the status bar.
    QCOMPARE(form->centralWidget()->size(), QSize(kClientWidth, kClientHeight - kStatusBarHeight));
    QCOMPARE(form->statusBar()->height(), kStatusBarHeight);
    QCOMPARE(form->OuterBounds().size(), QSize(1024, 628));
    // DispWidth stays 40 less than PaintBox1's width: 896 gives 856 here, and 996 gives 956 after
    // the window is widened by 100.
    QCOMPARE(DispWidth, 856);
  }

  // Each row writes a settings file and states what the shown window must take from it.
  void settingsRestoredAtShow_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QRect>("outer");  // null: centred at the design size
    QTest::addColumn<int>("amp");
    QTest::addColumn<int>("ave");
    QTest::addColumn<bool>("surface");
    QTest::addColumn<bool>("brain");
    const QByteArray form = "[Form]\r\nTop=40\r\nLeft=30\r\nWidth=1100\r\nHeight=700\r\n";
    // Check1=0 and Check2=1 untick Brain and tick Surface. Check1 belongs to Region1CheckBox and
    // Check2 to Region2CheckBox.
    QTest::newRow("everything") << form + "[Settings]\r\nAmp=4\r\nAve=3\r\nCheck1=0\r\nCheck2=1\r\n"
                                << QRect(30, 40, 1100, 700) << 4 << 3 << true << false;
    // A stored size below the minimum is raised to it: 800 x 300 opens as 1024 x 600. That is the
    // same minimum the window stops at when resized.
    QTest::newRow("narrow window opens 1024 wide")
        << QByteArray("[Form]\nTop=40\nLeft=30\nWidth=800\nHeight=300\n")
        << QRect(30, 40, 1024, 600) << 1 << 0 << false << true;
    // A stored Top of 0 counts as no stored place. The window opens centred at its design size.
    QTest::newRow("top 0 re-centres")
        << QByteArray("[Form]\nTop=0\nLeft=30\nWidth=1100\nHeight=700\n") << QRect() << 1 << 0
        << false << true;
    // The test desktop is one screen of 1920 x 1080.
    QTest::newRow("a size the screen cannot show")
        << QByteArray("[Form]\nTop=10\nLeft=10\nWidth=1000000000\nHeight=1000000000\n")
        << QRect(0, 0, 1920, 1080) << 1 << 0 << false << true;
    // A place off every screen is dropped but the size kept. Centring 1100 x 700 on 1920 x 1080
    // gives (1920 - 1100) / 2 = 410 and (1080 - 700) / 2 = 190.
    QTest::newRow("beyond every screen comes back centred")
        << QByteArray("[Form]\nTop=5000\nLeft=9000\nWidth=1100\nHeight=700\n")
        << QRect(410, 190, 1100, 700) << 1 << 0 << false << true;
    // No [Form] section, so the size is the design size. Amp=7 and Ave=-1 fall back to 1 and 0,
    // and Check2=x leaves Surface unticked.
    QTest::newRow("indices outside the lists fall back")
        << QByteArray("[Settings]\nAmp=7\nAve=-1\nCheck2=x\n") << QRect() << 1 << 0 << false
        << true;
  }

  void settingsRestoredAtShow() {
    QFETCH(QByteArray, ini);
    QFETCH(QRect, outer);
    QFETCH(int, amp);
    QFETCH(int, ave);
    QFETCH(bool, surface);
    QFETCH(bool, brain);
    // Written before Show, since the settings are read when the window is shown.
    dir->Write("lumetra.ini", ini.toStdString());
    Show();
    QCOMPARE(form->AmpComboBox->currentIndex(), amp);
    QCOMPARE(form->AveComboBox->currentIndex(), ave);
    // The index is mirrored into Controls, which the processing code reads instead of the widget.
    QCOMPARE(Controls.AmpComboBox, amp);
    QCOMPARE(form->Region2CheckBox->isChecked(), surface);
    QCOMPARE(form->Region1CheckBox->isChecked(), brain);
    // A null rectangle means only the design size is checked, not where the window was centred.
    if (outer.isNull()) {
      QCOMPARE(form->OuterBounds().size(), QSize(1024, 628));
    } else {
      QCOMPARE(form->OuterBounds().size(), outer.size());
      // In Qt, pos() is the frame's top-left, so it compares directly with the stored Left and
      // Top.
      QCOMPARE(form->pos(), outer.topLeft());
    }
  }

  void closeWritesSettingsInOrder() {
    Show();
    // Moving to 50,60 is what appears as Left=50 and Top=60 below.
    form->move(50, 60);
    form->AmpComboBox->setCurrentIndex(5);
    form->AveComboBox->setCurrentIndex(2);
    // Clicking turns Region1Data2 from unticked to ticked, which is Check4=1. The other Check keys
    // keep their firstStartUsesDefaults values in the same order: Brain, Surface, then the six
    // data boxes.
    QTest::mouseClick(form->Region1Data2CheckBox, Qt::LeftButton);
    form->X1->trigger();  // Exit: the same as the close button
    QVERIFY(form->isHidden());
    // Byte for byte: CRLF line ends, a blank line between the two sections, and keys in a fixed
    // order.
    const QByteArray expected =
        "[Form]\r\nTop=60\r\nLeft=50\r\nWidth=1024\r\nHeight=628\r\n\r\n"
        "[Settings]\r\nAmp=5\r\nAve=2\r\nCheck1=1\r\nCheck2=0\r\nCheck3=1\r\nCheck4=1\r\nCheck5="
        "0\r\n"
        "Check6=1\r\nCheck7=0\r\nCheck8=0\r\n";
    QCOMPARE(dir->Read("lumetra.ini"), expected);
    // What was written is what the next start reads.
    const WindowSettings s = ReadWindowSettings(form->IniFileName);
    QCOMPARE(s.amp, 5);
    // checks is zero-based, so checks[3] is Check4, the box clicked above.
    QCOMPARE(s.checks[3], true);
  }

  void closeWithUnwritableSettingsStillCloses() {
    // No message box keeps the user from closing; one line on standard error says why.
    for (const QString& path :
         {dir->Path("no-such-folder/lumetra.ini"), QStringLiteral("/dev/full")}) {
      // Set before Show, so it is this path the close writes to.
      form->IniFileName = path;
      Show();
      QByteArray err;
      {
        // The inner scope ends the capture, so standard error is restored and the file flushed
        // before it is read.
        StandardErrorTo capture(dir->File("stderr.txt"));
        QVERIFY(form->close());
      }
      err = dir->Read("stderr.txt");
      QVERIFY(form->isHidden());
      QVERIFY(dialogs->messages.empty());
      // One line only, naming the path in the file system's encoding.
      QCOMPARE(err,
               "lumetra: the settings could not be saved to " + QFile::encodeName(path) + "\n");
    }
  }

  void windowStopsAtItsMinimumAndControlsKeepTheirAnchors() {
    Show();
    // Growing by 100 x 50 shows each anchor. Right-anchored controls move 100, bottom-anchored
    // ones move 50, and panels stretch. GroupBox6 goes from 916 to 1016, Panel4 from 440 to 490,
    // and Panel1 grows to 1000 x 410.
    form->resize(form->width() + 100, form->height() + 50);
    QTRY_COMPARE(form->centralWidget()->width(), kClientWidth + 100);
    QCOMPARE(form->GroupBox6->geometry(), QRect(1016, 70, 78, 203));
    QCOMPARE(form->Panel1->geometry(), QRect(8, 72, 1000, 410));
    QCOMPARE(form->Panel4->geometry(), QRect(8, 490, 1000, 106));
    // gxLabel moves both right and down, from 922,449 to 1022,499. InfoLabel moves only down, from
    // 524 to 574.
    QCOMPARE(form->gxLabel->pos(), QPoint(1022, 499));
    QCOMPARE(form->InfoLabel->pos(), QPoint(922, 574));
    QCOMPARE(form->ReadoutGroupBox->pos(), QPoint(1016, 340));
    // The top row of group boxes is anchored left and stays put.
    QCOMPARE(form->GroupBox5->pos(), QPoint(719, 8));
    QCOMPARE(form->PaintBox1->width(), 996);
    QCOMPARE(DispWidth, 956);

    // Far below the minimum, and the window stops at 1024 x 600.
    form->resize(100, 100);
    QTRY_COMPARE(form->OuterBounds().size(), QSize(1024, 600));
  }

  void resizeKeepsTheScrollRange() {
    Show();
    // 1000 records in 856 columns, so the bar appears with a range of 1000 - 856 = 144.
    Open(dir->Write("w.csv", NumberedWearableFile(1, 1000)));
    QVERIFY(Shown(form->ScrollBar1));
    QCOMPARE(form->ScrollBar1->maximum(), 1000 - 856);
    QCOMPARE(form->Panel3->height(), 100);  // the bar takes its 17 pixels
    // Widening by 200 gives 1056 columns, more than the 1000 records. The bar hides and Panel3
    // gets its 17 pixels back.
    form->resize(form->width() + 200, form->height());
    QTRY_COMPARE(DispWidth, 1056);
    QVERIFY(form->ScrollBar1->isHidden());  // the whole recording fits now
    QCOMPARE(form->Panel3->height(), 117);
  }

  void splitterKeepsBothPanesUsable() {
    Show();
    // Press, move and release on the splitter itself, dragging it up for negative dy.
    auto drag = [&](int dy) {
      QTest::mousePress(form->Splitter1, Qt::LeftButton, {}, QPoint(10, 1));
      QTest::mouseMove(form->Splitter1, QPoint(10, 1 + dy));
      QTest::mouseRelease(form->Splitter1, Qt::LeftButton, {}, QPoint(10, 1 + dy));
    };
    // Moving up 30 takes 240 down to 210 for Panel2 and gives the 30 to PaintBox2, 113 up to 143.
    drag(-30);
    QCOMPARE(form->Panel2->height(), 210);
    QCOMPARE(form->PaintBox2->height(), 113 + 30);
    // A drag far beyond the limit stops at Panel2's lower bound of 130.
    drag(-500);
    QCOMPARE(form->Panel2->height(), 130);
    drag(+500);  // the strip graph keeps 130 pixels
    // Panel1's 360 less Panel2's 130 minimum for the lower pane and the 3-pixel splitter leaves
    // 227 for the top pane.
    QCOMPARE(form->Panel2->height(), 360 - 130 - 3);
  }

  // --- Open ----------------------------------------------------------------------------------

  void controlsAfterOpening_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<QString>("count");
    QTest::addColumn<int>("shown");    // CH controls visible: channels 1..shown
    QTest::addColumn<int>("enabled");  // bit per channel: check box enabled
    QTest::addColumn<int>("checked");  // bit per channel: check box checked
    QTest::addColumn<int>("radio");    // the channel whose radio button is checked
    QTest::addColumn<bool>("surface");
    QTest::addColumn<bool>("result");
    // A wearable file for CH3 shows CH1 to CH3. Only CH3 is enabled and ticked, bit 2 giving
    // 0b100, and its radio button, index 2, is selected.
    QTest::newRow("wearable CH3") << QByteArray::fromStdString(NumberedWearableFile(3, 10))
                                  << "Kq70"
                                  << "10 (100[ms])" << 3 << 0b100 << 0b100 << 2 << true << false;
    QTest::newRow("model 1") << QByteArray::fromStdString(NumberedModel1File(10)) << "Kq701"
                             << "10 (100[ms])" << 4 << 0xF << 0xF << 0 << true << false;
    // A model-2 file shows five channels and counts at 200 ms per record where the others use 100
    // ms.
    QTest::newRow("model 2") << QByteArray::fromStdString(NumberedModel2File(10)) << "Kq702A"
                             << "10 (200[ms])" << 5 << 0x1F << 0x1F << 0 << true << false;
    QTest::newRow("model 3") << QByteArray::fromStdString(NumberedModel3File(10)) << "Kq703"
                             << "10 (100[ms])" << 2 << 3 << 3 << 0 << false << false;
    // The model-3 generator given the id Kq704 and 12 records. It yields the same two-channel,
    // no-surface layout as model 3.
    QTest::newRow("model 4") << QByteArray::fromStdString(NumberedModel3File(12, "Kq704"))
                             << "Kq704"
                             << "12 (100[ms])" << 2 << 3 << 3 << 0 << false << false;
    // A folder of its own for the fixture. It only has to last until AverageResultFile has read
    // the bytes back.
    Folder fixtures;
    QTest::newRow("result, average of CH1, CH3, CH4")
        << AverageResultFile(fixtures) << "Kq701"
        << "10 (100[ms])" << 4 << 0 << 0b1101 << 0 << true << true;
  }

  void controlsAfterOpening() {
    QFETCH(QByteArray, content);
    QFETCH(QString, deviceId);
    QFETCH(QString, count);
    QFETCH(int, shown);
    QFETCH(int, enabled);
    QFETCH(int, checked);
    QFETCH(int, radio);
    QFETCH(bool, surface);
    QFETCH(bool, result);
    Show();
    ZiziReady = true;
    // Every kind of file goes in under the same name, rec.csv, so the status-bar line below
    // differs only in the device id.
    Open(dir->Write("rec.csv", content.toStdString()));
    QVERIFY(dialogs->messages.empty());

    // With shown = 3, (1 << 3) - 1 = 0b111: exactly CH1 to CH3 are visible.
    QCOMPARE(Mask(form->ChCheckBoxes, &QWidget::isVisible), (1 << shown) - 1);
    QCOMPARE(Mask(form->ChCheckBoxes, &QWidget::isEnabled), enabled);
    QCOMPARE(Mask(form->ChCheckBoxes, &QCheckBox::isChecked), checked);
    for (int i = 0; i < kChannels; ++i) {
      QCOMPARE(form->ChRadioButtons[i]->isVisible(), i < shown);
      QCOMPARE(form->ChRadioButtons[i]->isChecked(), i == radio);
    }
    // SelCh is zero-based like the radio button's Tag, so 2 means CH3.
    QCOMPARE(SelCh, radio);

    QCOMPARE(form->Region2CheckBox->isVisible(), surface);
    QCOMPARE(form->Region2Data2Label->isVisible(), surface);
    QCOMPARE(form->Region2CheckBox->text(), QStringLiteral("Surface"));
    // Brain can only be switched off where Surface exists. For recordings without Surface it stays
    // disabled.
    QCOMPARE(form->Region1CheckBox->isEnabled(), surface);

    QCOMPARE(form->StatusBar1->text(), "FileName[ rec.csv ]    DeviceID[ " + deviceId + " ]");
    QCOMPARE(form->StartTimeLabel2->text(), QStringLiteral("2021/03/04 05:06:07"));
    QCOMPARE(form->CountLabel2->text(), count);
    for (QLabel* l : {form->StartTimeLabel1, form->EndTimeLabel2, form->CountLabel1})
      QVERIFY(l->isVisible());

    // Open Add is offered only after a Kq70 recording.
    QCOMPARE(form->O2->isVisible(), deviceId == "Kq70");
    // A result file is shown read-only: Save, HDMSH1 and the mode and averaging group boxes are
    // off, and Average is forced.
    QCOMPARE(form->S1->isEnabled(), !result);
    QCOMPARE(form->HDMSH1->isEnabled(), !result);
    for (QGroupBox* g : {form->GroupBox2, form->GroupBox3, form->GroupBox4})
      QCOMPARE(g->isEnabled(), !result);
    QCOMPARE(form->DispMode2RadioButton->isChecked(), result);
    QCOMPARE(form->DispMode1RadioButton->isChecked(), !result);
    // Ten records fit in the plot, so no scroll bar.
    QVERIFY(form->ScrollBar1->isHidden());
    if (result) {
      QCOMPARE(
          form->Panel3->Caption(),
          QStringLiteral(
              "It can only be displayed because it is a processing result file.(Original:m1.csv)"));
      QCOMPARE(form->Panel3->Color(), QColor(0xF0, 0xF0, 0xF0));
    } else {
      QVERIFY(form->Panel3->Caption().isEmpty());
      QCOMPARE(form->Panel3->Color(), QColor(Qt::white));
    }
    // Opening repaints every graph. repainted collects one bit per graph.
    QCOMPARE(dialogs->repainted, unsigned(kAllGraphs));
  }

  // The notice is read off the screen: dark text on the button face where the strip graph
  // would be, and gone again with the next measurement file.
  void resultFileShowsItsNotice() {
    Show();
    // Takes a screenshot of the form and scans PaintBox2's rectangle mapped into form coordinates.
    // It counts dark pixels as text and 0xF0F0F0 pixels as button face.
    const auto text_pixels = [&] {
      const QImage shot = form->grab().toImage();
      const QRect area(form->PaintBox2->mapTo(form.get(), QPoint(0, 0)), form->PaintBox2->size());
      int dark = 0, face = 0;
      for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
          const QRgb p = shot.pixel(x, y);
          dark += qGray(p) < 100;
          face += p == qRgb(0xF0, 0xF0, 0xF0);
        }
      // The face must cover more than half the area. For an area of 896 x 113 = 101248 pixels,
      // that is more than 50624 face pixels.
      return std::pair(dark, face * 2 > area.width() * area.height());
    };
    Open(dir->Write("r.csv", AverageResultFile(*dir).toStdString()));
    QVERIFY(form->Panel3->Caption().startsWith("It can only be displayed because"));
    const auto [dark, on_face] = text_pixels();
    QVERIFY2(dark > 300, qPrintable(QString::number(dark)));  // about 60 characters
    QVERIFY(on_face);
    // A measurement file after a result file must put the strip graph back.
    Open(dir->Write("m.csv", NumberedModel2File(20)));
    QVERIFY(!text_pixels().second);  // the strip graph on white again
  }

  void openingAMeasurementAfterAResultFileClearsThePanel() {
    Show();
    Open(dir->Write("r.csv", AverageResultFile(*dir).toStdString()));
    // The result file's read-only state has to be undone by the next measurement file.
    Open(dir->Write("m.csv", NumberedModel2File(20)));
    QVERIFY(form->Panel3->Caption().isEmpty());
    QVERIFY(form->GroupBox2->isEnabled());
    QVERIFY(form->S1->isEnabled());
    // 20 records of a model-2 file, so 200 ms each.
    QCOMPARE(form->CountLabel2->text(), QStringLiteral("20 (200[ms])"));
  }

  void longRecordingShowsTheScrollBar() {
    Show();
    Open(dir->Write("w.csv", NumberedWearableFile(1, 1000)));
    QVERIFY(form->ScrollBar1->isVisible());
    // 1000 - 856 records beyond the first screen.
    QCOMPARE(form->ScrollBar1->maximum(), 144);
    QCOMPARE(form->ScrollBar1->value(), 0);
    // Setting the value is enough to move the view. ScrollState.position and ViewStart follow it
    // at once.
    form->ScrollBar1->setValue(100);  // as the user drags it
    QCOMPARE(ScrollState.position, 100);
    QCOMPARE(ViewStart(), 100);
    // Initialize brings the view back to the first record.
    form->I1->trigger();
    QCOMPARE(form->ScrollBar1->value(), 0);
  }

  void openFailures_data() {
    QTest::addColumn<QByteArray>("content");
    // Empty means the failure must pass without a message box.
    QTest::addColumn<QString>("message");  // empty: none
    QTest::addColumn<int>("count");        // records shown afterwards
    // 13 fields where the wearable rows have 14.
    const std::string short_row = ",0:00:00,0,0.1,0.2,-0.9,1,-1,2,1,1,0,60.5";
    // The first data row is already malformed, so no record is kept.
    QTest::newRow("malformed first data row")
        << QByteArray::fromStdString(ReplaceLine(NumberedWearableFile(1, 3), 5, short_row))
        << "Data format error." << 0;
    // The 4x field fails to convert in the fourth row. The three rows before it stay loaded and
    // the message starts with the line number.
    const std::string bad_number = ",0:00:03,3,0.1,0.2,-0.9,4x,-4,2,4,1,0,60.5,0";
    QTest::newRow("conversion error in the 4th row")
        << QByteArray::fromStdString(ReplaceLine(NumberedWearableFile(1, 5), 8, bad_number))
        << "Line 9: " << 3;
    // A file whose header is not recognised loads nothing and says nothing.
    QTest::newRow("no recognised header")
        << QByteArray("a,b,c,d,e,f\r\n1,2,3,4,5,6\r\n") << "" << 0;
  }

  void openFailures() {
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QFETCH(int, count);
    Show();
    // A good file is opened first, so the checks below show the failed open replaced its labels
    // instead of leaving them.
    Open(dir->Write("old.csv", NumberedModel1File(10)));
    Open(dir->Write("bad.csv", content.toStdString()));
    if (message.isEmpty()) {
      QVERIFY(dialogs->messages.empty());
    } else {
      QCOMPARE(dialogs->messages.size(), std::size_t(1));
      QCOMPARE(dialogs->messages[0].title, std::string("ERROR"));
      QVERIFY2(QString::fromStdString(dialogs->messages[0].text).startsWith(message),
               dialogs->messages[0].text.c_str());
    }
    // Never the previous file's labels: the rows read before the failure, or nothing.
    QCOMPARE(DataCount, count);
    QCOMPARE(form->CountLabel2->isVisible(), count > 0);
    QCOMPARE(form->S1->isEnabled(), count > 0);
    // HDMSH1 is off after every one of these failures, even when rows were kept.
    QCOMPARE(form->HDMSH1->isEnabled(), false);
    if (count > 0) {
      QCOMPARE(form->CountLabel2->text(), QStringLiteral("%1 (100[ms])").arg(count));
      QCOMPARE(form->StatusBar1->text(), QStringLiteral("FileName[ bad.csv ]    DeviceID[ Kq70 ]"));
    } else {
      QVERIFY(form->StatusBar1->text().isEmpty());
    }
  }

  // A command that ends at a field that does not convert leaves a window the user goes on
  // with: the next Open and Save work as ever.
  void windowUsableAfterAFailedCommand_data() {
    QTest::addColumn<bool>("openAdd");
    QTest::newRow("Open") << false;
    QTest::newRow("Open Add") << true;
  }

  void windowUsableAfterAFailedCommand() {
    QFETCH(bool, openAdd);
    Show();
    Open(dir->Write("ch2.csv", NumberedWearableFile(2, 10)));
    // A CH5 file for Open Add, a channel other than the loaded CH2 so it is not refused as already
    // loaded, or a CH1 file for Open. Either way it fails at the 4x field.
    const std::string bad = ReplaceLine(NumberedWearableFile(openAdd ? 5 : 1, 10), 9,
                                        ",0:00:04,4,0.1,0.2,-0.9,4x,-4,2,4,1,0,60.5,0");
    if (openAdd)
      OpenAdd(dir->Write("bad.csv", bad));
    else
      Open(dir->Write("bad.csv", bad));
    QCOMPARE(dialogs->messages.size(), std::size_t(1));
    // The message names the field that did not convert.
    QVERIFY(QString::fromStdString(dialogs->messages[0].text).contains(QStringLiteral("4x")));
    QCOMPARE(dialogs->busy, 0);
    QVERIFY(!form->isHidden() && form->isEnabled());
    QCOMPARE(form->S1->isEnabled(), true);  // rows were read before the failing one
    // Open Add stays on offer after the failure.
    QCOMPARE(form->O2->isVisible(), true);

    Open(dir->Write("m1.csv", NumberedModel1File(10)));
    QCOMPARE(DataCount, 10);
    QCOMPARE(form->StatusBar1->text(), QStringLiteral("FileName[ m1.csv ]    DeviceID[ Kq701 ]"));
    // The save dialog is scripted to return this name once.
    dialogs->save_files = {dir->File("out.csv")};
    form->S1->trigger();
    // Still the one message from the failed command: Save adds none.
    QCOMPARE(dialogs->messages.size(), std::size_t(1));
    // The header line records the source name and the state of the controls.
    QVERIFY(dir->Read("out.csv").startsWith("SOURCE,m1.csv,COMP,NORM,1,CH1234\r\n"));
  }

  // With the real dialogs: the wait cursor is off while the message is shown and gone after.
  void waitCursorGoneAfterAFailedOpen() {
    // nullptr puts the real Qt dialogs in place of the scripted ones.
    form->SetDialogs(nullptr);
    Show();
    const std::string bad =
        ReplaceLine(NumberedWearableFile(1, 10), 9, ",0:00:04,4,0.1,0.2,-0.9,4x,-4,2,4,1,0,60.5,0");
    // Starts true, so if the timer never finds the box the check below fails instead of passing
    // unseen.
    bool cursor_during_message = true;
    QTimer answer;  // the command lets events through before its message comes
    answer.setInterval(10);
    // Polls every 10 ms for a modal message box. When one shows, it stops polling, notes whether a
    // wait cursor is set, and presses OK.
    connect(&answer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      answer.stop();
      cursor_during_message = QApplication::overrideCursor() != nullptr;
      box->button(QMessageBox::Ok)->click();
    });
    answer.start();
    // OpenFile blocks until the message box is closed. The box's own event loop runs the timer.
    form->OpenFile(QString::fromStdString(dir->Write("bad.csv", bad)));
    QVERIFY(!cursor_during_message);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // The four rows before the failing one are kept.
    QCOMPARE(DataCount, 4);
  }

  // Names as users give them reach the file system as they are, and come back for display.
  void pathsWithBlanksAndNonAsciiCharacters() {
    Show();
    // A folder name with a blank and a non-ASCII letter.
    const QString folder = dir->Path(QStringLiteral("Messungen M\u00e4rz"));
    QVERIFY(QDir().mkdir(folder));
    // A file name with blanks, an en dash and a Greek capital omega.
    const QString first = QStringLiteral("Messungen M\u00e4rz/Probe 1 \u2013 \u03a9.csv");
    dir->Write(first, NumberedWearableFile(2, 10));
    form->OpenFile(dir->Path(first));  // as a file given at start or dropped
    QCOMPARE(DataCount, 10);
    QCOMPARE(form->StatusBar1->text(),
             QStringLiteral("FileName[ Probe 1 \u2013 \u03a9.csv ]    DeviceID[ Kq70 ]"));
    OpenAdd(dir->Write(QStringLiteral("Messungen M\u00e4rz/Probe 2 \u2013 \u03a9.csv"),
                       NumberedWearableFile(5, 10)));
    QVERIFY(dialogs->messages.empty());
    // ChCount follows the highest channel merged, 5 after CH2 and CH5, not the number of files.
    QCOMPARE(ChCount, 5);
    dialogs->save_files = {dir->File(QStringLiteral("Messungen M\u00e4rz/Ergebnis \u00fc.csv"))};
    form->S1->trigger();
    QVERIFY(dialogs->messages.empty());
    // The file is created under its full name on disk. The SOURCE field written inside it carries
    // '?' for the en dash and the omega.
    QVERIFY(dir->Read(QStringLiteral("Messungen M\u00e4rz/Ergebnis \u00fc.csv"))
                .startsWith("SOURCE,Probe 2 ? ?.csv,COMP,NORM,1,CH25\r\n"));
  }

  void cancelledOpenKeepsTheRecording() {
    Show();
    Open(dir->Write("m.csv", NumberedModel1File(10)));
    // nullopt answers the open dialog as a cancel.
    dialogs->open_files.push_back(std::nullopt);
    form->O1->trigger();
    QCOMPARE(DataCount, 10);
    QCOMPARE(form->StatusBar1->text(), QStringLiteral("FileName[ m.csv ]    DeviceID[ Kq701 ]"));
    QVERIFY(form->CountLabel2->isVisible());
    QVERIFY(dialogs->messages.empty());
  }

  // What the commands leave unsaid is said in a box; the rest happens as designed: a file
  // that cannot be opened changes nothing, an empty one leaves no recording.
  void unopenableAndEmptyFilesAreReported_data() {
    // %1 is replaced by the full path of the file named in the row.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("count");
    // A missing file or a folder leaves the ten records already open.
    QTest::newRow("missing") << "missing.csv"
                             << "Unable to open file.\n%1\nNo such file or directory." << 10;
    QTest::newRow("a folder") << "folder.csv"
                              << "Unable to open file.\n%1\nIt is a folder." << 10;
    // An empty file, and one with only blank lines, both end the current recording.
    QTest::newRow("empty") << "empty.csv"
                           << "The file is empty." << 0;
    QTest::newRow("blank lines only") << "blank.csv"
                                      << "The file is empty." << 0;
  }

  void unopenableAndEmptyFilesAreReported() {
    QFETCH(QString, name);
    QFETCH(QString, message);
    QFETCH(int, count);
    Show();
    Open(dir->Write("m.csv", NumberedModel1File(10)));
    // Written in every row, so each row finds the same files whatever it opens.
    dir->Write("empty.csv", "");
    dir->Write("blank.csv", "\r\n \r\n");
    QDir().mkdir(dir->Path("folder.csv"));
    Open(dir->File(name));
    // Exactly one message, with the path inside it.
    QCOMPARE(dialogs->messages,
             (std::vector<Message>{{"ERROR", message.arg(dir->Path(name)).toStdString()}}));
    QCOMPARE(DataCount, count);
    QCOMPARE(form->CountLabel2->isVisible(), count > 0);
    // From the command line, and for Open Add, the same.
    dialogs->messages.clear();
    // Opening from the command line reports the same, without a dialog.
    form->OpenFile(dir->Path(name));
    QCOMPARE(dialogs->messages.size(), std::size_t(1));
    // A wearable recording first, since Open Add needs one.
    Open(dir->Write("w.csv", NumberedWearableFile(1, 10)));
    dialogs->messages.clear();
    OpenAdd(dir->File("missing.csv"));
    QCOMPARE(dialogs->messages,
             (std::vector<Message>{{"ERROR", "Unable to open file.\n" + dir->File("missing.csv") +
                                                 "\nNo such file or directory."}}));
    // The refused Open Add leaves the one channel loaded.
    QCOMPARE(ChCount, 1);
  }

  void fileGivenAtStartAndDroppedOpensAsOpenWould() {
    Show();
    const std::string path = dir->Write("drop.csv", NumberedModel2File(10));
    QMimeData mime;
    // A text file and a CSV file dropped together. The window must pick the CSV, whatever its
    // position in the list.
    mime.setUrls(
        {QUrl::fromLocalFile(dir->Path("notes.txt")), QUrl::fromLocalFile(dir->Path("drop.csv"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(form.get(), &enter);
    // The enter event is accepted because one CSV is in the list.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(form.get(), &drop);
    QCOMPARE(DeviceType, 2);
    QCOMPARE(QString::fromStdString(Controls.OpenFileName), QString::fromStdString(path));
    QCOMPARE(form->StatusBar1->text(),
             QStringLiteral("FileName[ drop.csv ]    DeviceID[ Kq702A ]"));
    // Dropping opens the file without showing the open dialog.
    QCOMPARE(dialogs->open_dialogs, 0);

    QMimeData text_only;
    text_only.setUrls({QUrl::fromLocalFile(dir->Path("notes.txt"))});
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text_only, Qt::LeftButton, {});
    // Cleared first, so the check below only passes if the form itself does not accept the event.
    refused.setAccepted(false);
    QApplication::sendEvent(form.get(), &refused);
    QVERIFY(!refused.isAccepted());

    // OpenFile is the entry point a file given at start reaches once the window is up.
    form->OpenFile(dir->Path("drop.csv"));  // what `lumetra FILE` runs once the window is up
    QCOMPARE(DataCount, 10);
  }

  // --- Open Add ------------------------------------------------------------------------------

  void openAddMergesAChannel() {
    Show();
    Open(dir->Write("ch2.csv", NumberedWearableFile(2, 10)));
    QVERIFY(form->O2->isVisible());
    OpenAdd(dir->Write("ch5.csv", NumberedWearableFile(5, 10)));
    QVERIFY(dialogs->messages.empty());
    // CH1 to CH5 shown, with only CH2 and CH5 enabled and ticked: bits 1 and 4, 0b10010.
    QCOMPARE(Mask(form->ChCheckBoxes, &QWidget::isVisible), 0b11111);
    QCOMPARE(Mask(form->ChCheckBoxes, &QWidget::isEnabled), 0b10010);
    QCOMPARE(Mask(form->ChCheckBoxes, &QCheckBox::isChecked), 0b10010);
    QVERIFY(form->ChRadioButtons[4]->isEnabled());
    QVERIFY(!form->ChRadioButtons[3]->isEnabled());
    QVERIFY(form->ChRadioButtons[1]->isChecked());  // the selected channel stays
    QVERIFY(!form->ChRadioButtons[4]->isChecked());
    // The channel average now counts channels 2 and 5 (values 0 + 2 and 0 + 5 in row 0).
    QCOMPARE(DataBuf[0].block[kAddBlock].val[0], 3.5f);
    QCOMPARE(dialogs->repainted, unsigned(kAllGraphs));
  }

  void openAddRefusals_data() {
    QTest::addColumn<QByteArray>("added");
    QTest::addColumn<QString>("message");
    // Only Kq70 recordings can be added to.
    QTest::newRow("model file") << QByteArray::fromStdString(NumberedModel1File(5))
                                << "This menu can only be used for Kq70.";
    // A file from the same channel family but not recorded at the same time is refused.
    QTest::newRow("one second later")
        << QByteArray::fromStdString(NumberedWearableFile(4, 5, 100, 8))
        << "Add only the simultaneously measured data file.";
    QTest::newRow("same channel") << QByteArray::fromStdString(NumberedWearableFile(2, 5))
                                  << "Already loaded file.";
    // A different record period is refused as a format error.
    QTest::newRow("other period") << QByteArray::fromStdString(NumberedWearableFile(4, 5, 200))
                                  << "Data format error.";
  }

  void openAddRefusals() {
    QFETCH(QByteArray, added);
    QFETCH(QString, message);
    Show();
    Open(dir->Write("ch2.csv", NumberedWearableFile(2, 10)));
    // The channel average before the refused add. It must not change.
    const float before = DataBuf[0].block[kAddBlock].val[0];
    OpenAdd(dir->Write("add.csv", added.toStdString()));
    QCOMPARE(dialogs->messages.size(), std::size_t(1));
    QCOMPARE(dialogs->messages[0], (Message{"ERROR", message.toStdString()}));
    // Still CH1 and CH2 shown and only CH2 enabled, as after the first Open.
    QCOMPARE(Mask(form->ChCheckBoxes, &QWidget::isVisible), 0b11);
    QCOMPARE(Mask(form->ChCheckBoxes, &QWidget::isEnabled), 0b10);
    QCOMPARE(DataBuf[0].block[kAddBlock].val[0], before);
    QVERIFY(form->O2->isVisible());  // and Open Add keeps working
  }

  // --- Clicks on the display controls ----------------------------------------------------------

  void clicksRunTheHandlers() {
    Show();
    Open(dir->Write("m1.csv", NumberedModel1File(10)));
    QCOMPARE(DataBuf[0].block[kAddBlock].val[0], 2.5f);  // (1 + 2 + 3 + 4) / 4

    dialogs->repainted = 0;
    // Unticking CH4 leaves (1 + 2 + 3) / 3 = 2.0 in the channel average, and only the main graph
    // is repainted.
    QTest::mouseClick(form->ChCheckBoxes[3], Qt::LeftButton);
    QVERIFY(!Controls.ChCheckBoxes[3].checked);
    QCOMPARE(DataBuf[0].block[kAddBlock].val[0], 2.0f);  // CH4 no longer counts
    QCOMPARE(dialogs->repainted, unsigned(kMainGraph));

    dialogs->repainted = 0;
    // Choosing CH3 repaints the main graph and the channel graph, and unselects CH1.
    QTest::mouseClick(form->ChRadioButtons[2], Qt::LeftButton);
    QCOMPARE(SelCh, 2);
    QVERIFY(!form->ChRadioButtons[0]->isChecked());
    QCOMPARE(dialogs->repainted, unsigned(kMainGraph | kChannelGraph));
    QTest::mouseClick(form->ChRadioButtons[2], Qt::LeftButton);  // clicking it again keeps it
    QVERIFY(form->ChRadioButtons[2]->isChecked());

    QTest::mouseClick(form->DispMode2RadioButton, Qt::LeftButton);
    QVERIFY(Controls.DispMode2RadioButton.checked);
    QVERIFY(!form->DispMode1RadioButton->isChecked());
    QTest::mouseClick(form->Mode2RadioButton, Qt::LeftButton);
    QVERIFY(Controls.Mode2RadioButton.checked && !Controls.Mode1RadioButton.checked);

    // The smoothed value of record 1 before any averaging is set, which is the record's own value
    // of 2.
    const float raw1 = DataBuf[1].block[kSmoothBlock(0)].val[0];
    form->AveComboBox->setCurrentIndex(1);  // "3 points"
    QCOMPARE(Controls.AveComboBox, 1);
    QCOMPARE(raw1, 2.0f);
    QCOMPARE(DataBuf[1].block[kSmoothBlock(0)].val[0], 2.0f);  // (1 + 2 + 3) / 3
    QCOMPARE(DataBuf[4].block[kSmoothBlock(0)].val[0], 5.0f);  // (4 + 5 + 6) / 3

    dialogs->repainted = 0;
    // Changing the scaling to x16 repaints the same two graphs as the channel choice.
    form->AmpComboBox->setCurrentIndex(6);
    QCOMPARE(Controls.AmpComboBox, 6);
    QCOMPARE(dialogs->repainted, unsigned(kMainGraph | kChannelGraph));

    dialogs->repainted = 0;
    // Ticking Surface repaints the main and channel graphs.
    QTest::mouseClick(form->Region2CheckBox, Qt::LeftButton);
    QVERIFY(Controls.Region2CheckBox.checked);
    QCOMPARE(dialogs->repainted, unsigned(kMainGraph | kChannelGraph));
  }

  // --- Save ------------------------------------------------------------------------------------

  void saveAsksBeforeOverwriting() {
    Show();
    Open(dir->Write("m1.csv", NumberedModel1File(10)));
    const std::string target = dir->Write("out.csv", "keep me");

    // No goes back to the dialog; cancelling it leaves the file alone.
    dialogs->save_files = {target, std::nullopt};
    dialogs->answers = {false};
    form->S1->trigger();
    QCOMPARE(dialogs->save_dialogs, 2);
    QCOMPARE(dialogs->questions,
             (std::vector<Message>{{"CAUTION", "Do you want to overwrite the existing file?"}}));
    // The file keeps its content after No and a cancel.
    QCOMPARE(dir->Read("out.csv"), QByteArray("keep me"));

    // No, then Yes to the same name: written once.
    dialogs->save_files = {target, target};
    // Two more questions, No then Yes, for a total of three. The file is written only after Yes.
    dialogs->answers = {false, true};
    form->S1->trigger();
    QCOMPARE(dialogs->questions.size(), std::size_t(3));
    QVERIFY(dir->Read("out.csv").startsWith("SOURCE,m1.csv,COMP,NORM,1,CH1234\r\n"));

    // A new name asks nothing.
    dialogs->save_files = {dir->File("new.csv")};
    form->S1->trigger();
    QCOMPARE(dialogs->questions.size(), std::size_t(3));
    QVERIFY(dir->Read("new.csv").startsWith("SOURCE,"));
    QVERIFY(dialogs->messages.empty());
  }

  void saveReportsAFileItCannotCreate() {
    Show();
    Open(dir->Write("m1.csv", NumberedModel1File(10)));
    // A folder that does not exist makes the create fail.
    dialogs->save_files = {dir->File("no-such-folder/out.csv")};
    form->S1->trigger();
    QCOMPARE(dialogs->messages, (std::vector<Message>{{"ERROR", "Unable to create file."}}));
  }

  // --- File > Export ---------------------------------------------------------------------------

  void exportMenuOffersEachFormatOnceARecordingIsLoaded() {
    Show();
    QStringList entries;
    // The Export submenu lists picture, SNIRF and BIDS in that order.
    for (QAction* a : form->Export1->actions()) entries << a->objectName() + " " + a->text();
    QCOMPARE(entries, (QStringList{"ExportPicture1 Picture(&P)...", "SnirfExport1 SNIRF...",
                                   "BidsExport1 BIDS..."}));
    // The enabled state is set when the submenu is about to show, so the signal is emitted by hand
    // here.
    emit form->Export1->aboutToShow();
    QVERIFY(!form->SnirfExport1->isEnabled());
    QVERIFY(!form->BidsExport1->isEnabled());

    Open(dir->Write("m1.csv", NumberedModel1File(10)));
    emit form->Export1->aboutToShow();
    QVERIFY(form->SnirfExport1->isEnabled());
    QVERIFY(form->BidsExport1->isEnabled());

    const std::string snirf = dir->File("out.snirf");
    // The stub stands in for the SNIRF file dialog and returns a fixed path.
    form->snirfFileDialog = [&] { return std::optional<std::string>(snirf); };
    form->SnirfExport1->trigger();
    // Only the opening bytes of the written file are checked.
    QVERIFY(dir->Read("out.snirf").startsWith("\x89HDF"));

    const std::string root = dir->File("ds");
    form->bidsDialog = [&] {
      // Fields in order: root, subject, task, session, run. They give sub-01, task-rest, ses-pre
      // and run-2 in the BIDS path below.
      return std::optional<BidsTarget>(BidsTarget{root, "01", "rest", "pre", "2"});
    };
    form->BidsExport1->trigger();
    QVERIFY(QFile::exists(QString::fromStdString(
        root + "/sub-01/ses-pre/nirs/sub-01_ses-pre_task-rest_run-2_nirs.snirf")));
    QVERIFY(dialogs->messages.empty());
  }

  void exportDialogsOfferTheirFormats() {
    Show();
    QStringList filters;
    // A zero-delay timer fires inside the modal dialog's event loop, reads its filters and rejects
    // it.
    QTimer::singleShot(0, form.get(), [&filters] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      filters = dialog->nameFilters();
      dialog->reject();
    });
    // A rejected dialog yields no file.
    QVERIFY(!ChooseSnirfFile(form.get()));
    QCOMPARE(filters, QStringList{"SNIRF file (*.snirf)"});

    // The form takes letters and digits as labels and a number as the run.
    QTimer::singleShot(0, form.get(), [this] {
      QWidget* dialog = QApplication::activeModalWidget();
      if (!dialog) return;
      // The form filters what is typed: "P-07" comes back as "P07", "2x" as "2", and an empty
      // session stays empty.
      for (const auto& [name, typed] : {std::pair{"SubjectEdit", "P-07"},
                                        {"TaskEdit", "rest"},
                                        {"SessionEdit", ""},
                                        {"RunEdit", "2x"}}) {
        auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
        QTest::keyClicks(edit, QString::fromLatin1(typed));
      }
      // The folder is set directly, not typed.
      dialog->findChild<QLineEdit*>(QStringLiteral("FolderEdit"))
          ->setText(QString::fromStdString(dir->File("ds")));
      // accept is invoked as a slot, since the dialog is held only as a QWidget here.
      QMetaObject::invokeMethod(dialog, "accept");
    });
    const std::optional<BidsTarget> t = AskBidsTarget(form.get());
    QVERIFY(t);
    QCOMPARE(t->subject, std::string("P07"));
    QCOMPARE(t->task, std::string("rest"));
    QCOMPARE(t->session, std::string());
    QCOMPARE(t->run, std::string("2"));
    QCOMPARE(t->root, dir->File("ds"));
  }

  void resultFileOpenedReadOnlyExportsToo() {
    Show();
    Open(dir->Write("m1.csv", NumberedModel1File(10)));
    // Saving the recording makes a result file, which is opened next.
    dialogs->save_files = {dir->File("saved.csv")};
    form->S1->trigger();
    Open(dir->File("saved.csv"));
    // A result file cannot be saved again, but SNIRF export stays on.
    QVERIFY(!form->S1->isEnabled());
    emit form->Export1->aboutToShow();
    QVERIFY(form->SnirfExport1->isEnabled());
    form->snirfFileDialog = [&] { return std::optional<std::string>(dir->File("saved.snirf")); };
    form->SnirfExport1->trigger();
    QVERIFY(dir->Read("saved.snirf").startsWith("\x89HDF"));
    QVERIFY(dialogs->messages.empty());
  }

  // --- Help, About -----------------------------------------------------------------------------

  void helpOpensTheManualBesideTheProgram() {
    Show();
    form->H2->trigger();
    // The manual is looked for beside the program binary. The stub opener fails, so Help reports
    // it.
    QCOMPARE(opened_documents, QStringList{QDir(QCoreApplication::applicationDirPath())
                                               .filePath(QStringLiteral("lumetra_en.pdf"))});
    QCOMPARE(dialogs->messages, (std::vector<Message>{{"ERROR", "Help file not found."}}));

    // With an opener that succeeds, no new message appears.
    form->openDocument = [](const QString&) { return true; };
    form->H2->trigger();
    QCOMPARE(dialogs->messages.size(), std::size_t(1));
  }

  // The real opener: a desktop whose opener finds no viewer (xdg-open exits 3), and one that
  // shows the manual.
  void helpSaysWhenNoViewerIsInstalled() {
    Show();
    const std::string manual = dir->Write("manual.pdf", "%PDF-1.4\n");
    QVERIFY(QDir().mkdir(dir->Path("bin")));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir->Path("bin")) + ":" + path);
    // Exit code 3 stands for no viewer found, and 0 for success.
    for (const int exit_code : {3, 0}) {
      const QString opener = dir->Path("bin/xdg-open");
      dir->Write("bin/xdg-open", "#!/bin/sh\nexit " + std::to_string(exit_code) + "\n");
      // The script must be executable for the opener to run it.
      QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
      dialogs->messages.clear();
      // OpenInViewer returns true once the opener has started. The no-viewer message only comes
      // when it exits, so QTRY waits for it.
      QVERIFY(form->OpenInViewer(QString::fromStdString(manual)));
      if (exit_code != 0) {
        QTRY_COMPARE(dialogs->messages.size(), std::size_t(1));
        QCOMPARE(dialogs->messages[0].title, "ERROR");
        QCOMPARE(QString::fromStdString(dialogs->messages[0].text),
                 "No viewer for PDF documents is installed. The manual lies at:\n" +
                     QString::fromStdString(manual));
      } else {
        // Gives a late message time to arrive before the test concludes there is none.
        QTest::qWait(300);
        QVERIFY(dialogs->messages.empty());
      }
    }
    // A manual that does not exist makes OpenInViewer return false.
    QVERIFY(!form->OpenInViewer(dir->Path("missing.pdf")));  // "Help file not found."
    // PATH is put back as it was before this test.
    qputenv("PATH", path);
  }

  void aboutShowsTheVersionOnce() {
    Show();
    // The About box is one object, reused on every A1.
    TForm2* about = form->AboutBox();
    QVERIFY(about->isHidden());
    for (int i = 0; i < 2; ++i) {
      // The timer fires inside the box's exec, checks it is visible and presses OK.
      QTimer::singleShot(0, about, [about] {
        QVERIFY(about->isVisible());
        QTest::mouseClick(about->OkButton, Qt::LeftButton);
      });
      form->A1->trigger();
      QVERIFY(about->isHidden());
      QCOMPARE(about->result(), int(QDialog::Accepted));
    }
    QCOMPARE(about->windowTitle(), QStringLiteral("About lumetra"));
    QCOMPARE(about->Label2->text(), QStringLiteral("Ver2.1.0"));
    QCOMPARE(about->size(), QSize(283, 196));
    QCOMPARE(about->OkButton->geometry(), QRect(192, 152, 75, 25));
    QCOMPARE(about->Label2->pos(), QPoint(96, 53));
    QCOMPARE(about->Label1->font().pixelSize(), 19);
    QVERIFY(about->Label1->font().bold());
    // Drawn bold: more ink than the title in the regular face.
    QLabel regular(about->Label1->text());
    QFont font = about->Label1->font();
    font.setBold(false);
    regular.setFont(font);
    regular.setAlignment(about->Label1->alignment());
    regular.resize(about->Label1->size());
    // Counts pixels darker than mid-grey as ink.
    const auto ink = [](QWidget* w) {
      const QImage image = w->grab().toImage();
      int n = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += qGray(image.pixel(x, y)) < 128;
      return n;
    };
    // The bold title needs more than 5/4 of the regular ink. For example, 800 regular pixels
    // require more than 1000.
    QVERIFY2(ink(about->Label1) > ink(&regular) * 5 / 4,
             qPrintable(QStringLiteral("%1 %2").arg(ink(about->Label1)).arg(ink(&regular))));
  }

  // --- The Qt dialogs themselves -----------------------------------------------------------------

  void messageBoxesAsSpecified() {
    // The last argument picks the buttons: false gives OK only, and true gives Yes and No.
    const auto ok = MakeMessageBox(form.get(), "ERROR", "Data format error.", false);
    QCOMPARE(ok->windowTitle(), QStringLiteral("ERROR"));
    QCOMPARE(ok->text(), QStringLiteral("Data format error."));
    QCOMPARE(ok->icon(), QMessageBox::NoIcon);
    QCOMPARE(ok->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    const auto yes_no =
        MakeMessageBox(form.get(), "CAUTION", "Do you want to overwrite the existing file?", true);
    QCOMPARE(yes_no->standardButtons(), QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(yes_no->icon(), QMessageBox::NoIcon);

    // The real box is modal and goes away with its OK button.
    form->SetDialogs(nullptr);
    Show();
    QString seen;
    QTimer::singleShot(0, form.get(), [&seen] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(box);
      seen = box->windowTitle() + "|" + box->text();
      box->button(QMessageBox::Ok)->click();
    });
    // ShowMessage blocks until the box is closed.
    form->Ui().ShowMessage("ERROR", "Help file not found.");
    QCOMPARE(seen, QStringLiteral("ERROR|Help file not found."));
    bool answered_yes = false;
    QTimer::singleShot(0, form.get(), [] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(box);
      box->button(QMessageBox::Yes)->click();
    });
    // AskYesNo returns true for Yes.
    answered_yes = form->Ui().AskYesNo("CAUTION", "Do you want to overwrite the existing file?");
    QVERIFY(answered_yes);
  }

  // With the real dialogs, typed as a user types: each dialog starts with an empty name in
  // the folder used last, and no completion list stays on the screen after it.
  void fileDialogsStartEmptyAndLeaveNothingBehind() {
    // Real file dialogs, filled in by timers as a user would type.
    form->SetDialogs(nullptr);
    Show();
    const QString folder = dir->Path("data");
    QVERIFY(QDir().mkdir(folder));
    dir->Write("data/wearable-ch1.csv", NumberedWearableFile(1, 10));
    dir->Write("data/wearable-ch2.csv", NumberedWearableFile(2, 10));
    dir->Write("data/model1.csv", NumberedModel1File(10));
    QStringList seen;  // each dialog's folder and name as it opened
    const auto type = [&](const QString& text) {
      // text is captured by copy because the lambda runs later, after type has returned.
      QTimer::singleShot(0, form.get(), [&, text] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(d);
        auto* name = d->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name);
        seen << d->directory().absolutePath() + "|" + name->text();
        // The name as typed, with the completion list open over the dialog as typing opens
        // it, then Return.
        name->setFocus();
        name->setText(text);
        if (QCompleter* c = name->completer()) {
          // The completion prefix is the typed name less its last five characters: "model1.csv"
          // gives "model". Opening the list exercises the popup that must not stay behind.
          c->setCompletionPrefix(text.left(text.size() - 5));
          c->complete();
        }
        static_cast<QDialog*>(d)->accept();
      });
    };
    // Lists every visible top-level popup, such as a completer list, by class name.
    const auto popups = [] {
      QStringList open;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() == Qt::Popup) open << w->metaObject()->className();
      return open;
    };
    // The first dialog gets the full path. Later ones get names only and rely on starting in this
    // folder.
    type(folder + "/wearable-ch1.csv");
    form->O1->trigger();
    QCOMPARE(DataCount, 10);
    QCOMPARE(popups(), QStringList());
    type("wearable-ch2.csv");
    form->O2->trigger();
    QCOMPARE(ChCount, 2);
    QCOMPARE(popups(), QStringList());
    type("model1.csv");
    form->O1->trigger();
    QCOMPARE(DeviceType, 1);
    type("out.csv");
    form->S1->trigger();
    QVERIFY(QFile::exists(dir->Path("data/out.csv")));
    QCOMPARE(popups(), QStringList());
    QCOMPARE(seen.size(), 4);
    // Dialogs two to four open in the folder used last, each with an empty name.
    for (int i = 1; i < 4; ++i) QCOMPARE(seen[i], folder + "|");
    // The first dialog's folder depends on the session, so only its empty name is checked.
    QVERIFY(seen[0].endsWith("|"));
  }

  // --- A day in one gesture ------------------------------------------------------------------

  void wholeRecordingWheelAndKeys() {
    Show();
    Open(dir->Write("w.csv",
                    NumberedWearableFile(1, 20000)));  // 856 columns: 24 records per column fit
    // Sends a wheel event at plot x with the given vertical delta and modifiers.
    const auto wheel = [&](int x, int delta, Qt::KeyboardModifiers mods) {
      QWheelEvent e(QPointF(x, 50), form->PaintBox1->mapToGlobal(QPointF(x, 50)), QPoint(),
                    QPoint(0, delta), Qt::NoButton, mods, Qt::NoScrollPhase, false);
      QApplication::sendEvent(form->PaintBox1, &e);
    };
    // Sends one key press to the plot.
    const auto key = [&](int k) { QTest::keyClick(form->PaintBox1, Qt::Key(k)); };

    // Whole Recording fits the 20000 records into 856 columns: 24 records per column, starting at
    // 0.
    form->WholeRecording1->trigger();
    QCOMPARE(SamplesPerPixel, 24);
    QCOMPARE(ViewStart(), 0);
    QCOMPARE(form->ScrollBar1->value(), 0);
    form->I1->trigger();  // back to one record per column
    QCOMPARE(SamplesPerPixel, 1);

    // Ctrl+wheel: the record under the pointer (column 400 of the plot) stays under it.
    form->ScrollBar1->setValue(5000);
    // One notch out doubles to 2 samples per pixel. The start moves to 5400 - 800 = 4600.
    wheel(20 + 400, -120, Qt::ControlModifier);
    QCOMPARE(SamplesPerPixel, 2);
    QCOMPARE(ViewStart() + 400 * 2, 5400);
    // Two notches take 2 to 8, with the start at 5400 - 3200.
    wheel(20 + 400, -240, Qt::ControlModifier);
    QCOMPARE(SamplesPerPixel, 8);
    QCOMPARE(ViewStart() + 400 * 8, 5400);
    // Three 40-unit steps add up to one 120 notch inwards, halving 8 to 4.
    for (int i = 0; i < 3; ++i) wheel(20 + 400, 40, Qt::ControlModifier);  // fine steps add up
    QCOMPARE(SamplesPerPixel, 4);
    QCOMPARE(ViewStart() + 400 * 4, 5400);
    // Zooming out stops at the 24 of the whole recording, and the start goes back to 0.
    for (int i = 0; i < 10; ++i) wheel(20 + 400, -120, Qt::ControlModifier);
    QCOMPARE(SamplesPerPixel, 24);  // never beyond the whole recording
    QCOMPARE(ViewStart(), 0);

    // The keys: a tenth of the plot per arrow, a whole plot per page, the two ends.
    form->I1->trigger();
    QCOMPARE(ViewStart(), 0);
    QCOMPARE(SamplesPerPixel, 1);
    // An arrow moves a tenth of the plot: 856 / 10 = 85.
    key(Qt::Key_Right);
    QCOMPARE(ViewStart(), 85);
    // Page Down moves 850 more.
    key(Qt::Key_PageDown);
    QCOMPARE(ViewStart(), 85 + 850);
    // Left takes 85 back: 935 - 85 = 850.
    key(Qt::Key_Left);
    QCOMPARE(ViewStart(), 850);
    // End puts the last record at the right edge: 20000 - 856.
    key(Qt::Key_End);
    QCOMPARE(ViewStart(), 20000 - 856);
    // Minus zooms out one step, to 2 per pixel.
    key(Qt::Key_Minus);
    QCOMPARE(SamplesPerPixel, 2);
    key(Qt::Key_End);
    QCOMPARE(ViewStart(), 20000 - 2 * 856);  // the last record at the right edge
    key(Qt::Key_Home);
    QCOMPARE(ViewStart(), 0);
    // At 2 per pixel, column 428 shows record 856. After Plus, record 856 stays in column 428, so
    // the start is 856 - 428 = 428.
    key(Qt::Key_Plus);  // around the middle: record 856 stays in column 428
    QCOMPARE(SamplesPerPixel, 1);
    QCOMPARE(ViewStart(), 428);
    // Without Ctrl, the wheel scrolls by a tenth, like an arrow key.
    wheel(100, -120, Qt::NoModifier);  // the plain wheel scrolls
    QCOMPARE(ViewStart(), 428 + 85);

    // The designed gestures as they were: a middle drag of 120 pixels to the left zooms out
    // by 2, the first visible record staying.
    QTest::mousePress(form->PaintBox1, Qt::MiddleButton, {}, QPoint(300, 50));
    QMouseEvent move(QEvent::MouseMove, QPointF(180, 50),
                     form->PaintBox1->mapToGlobal(QPointF(180, 50)), Qt::NoButton, Qt::MiddleButton,
                     Qt::NoModifier);
    QApplication::sendEvent(form->PaintBox1, &move);
    QTest::mouseRelease(form->PaintBox1, Qt::MiddleButton, {}, QPoint(180, 50));
    QCOMPARE(SamplesPerPixel, 3);
    // The first visible record stays at 428 + 85 while the scale goes from 1 to 3.
    QCOMPARE(ViewStart(), 428 + 85);
  }

  // --- Pictures --------------------------------------------------------------------------------

  void exportPictureOfTheGraphsAndTheWindow() {
    Show();
    Open(dir->Write("m2.csv", NumberedModel2File(2000)));
    PictureOptions asked;
    PictureOptions answer;
    // Records what the window offers and returns the scripted answer.
    form->askPictureOptions = [&](const PictureOptions& o) {
      asked = o;
      return std::optional(answer);
    };
    QString file;
    // Stands in for the file dialog and returns whatever `file` holds at that moment.
    form->choosePictureFile = [&](graphs::PictureFormat) { return file; };

    // The graph area as an SVG drawing twice the screen's size: text as text, each trace
    // one path, readable by Qt's reader and by rsvg-convert.
    answer.format = graphs::PictureFormat::kSvg;
    answer.size = QSize(1792, 900);
    file = dir->Path("graphs.svg");
    form->ExportPicture1->trigger();
    QCOMPARE(asked.size, form->GraphArea().Size());  // first offered: the size on the screen
    QVERIFY(dialogs->messages.empty());
    const QByteArray svg = dir->Read("graphs.svg");
    // The axis label must be written as text in the drawing, not as outlines or an image.
    QVERIFY(svg.contains(">HbI[mM]</text>") || svg.contains(">HbI[mM]<"));
    QVERIFY(svg.contains("StO2[%]"));
    // At least five separate traces drawn as paths.
    QVERIFY2(svg.count("<path") >= 5, qPrintable(QString::number(svg.count("<path"))));
    QVERIFY(!svg.contains("<image"));
    QSvgRenderer reader(dir->Path("graphs.svg"));
    QVERIFY(reader.isValid());
    QCOMPARE(reader.viewBox(), QRect(0, 0, 1792, 900));
    QProcess rsvg;
    // An external renderer must also read the drawing and produce a 1792 x 900 image.
    rsvg.start("rsvg-convert", {dir->Path("graphs.svg"), "-o", dir->Path("rsvg.png")});
    QVERIFY(rsvg.waitForFinished(30000));
    QCOMPARE(rsvg.exitCode(), 0);
    const QImage drawn(dir->Path("rsvg.png"));
    QCOMPARE(drawn.size(), QSize(1792, 900));
    int red = 0;  // the OXHb traces
    // Every second pixel in each direction, a quarter of the image, still finds more than 100 pure
    // red ones.
    for (int y = 0; y < drawn.height(); y += 2)
      for (int x = 0; x < drawn.width(); x += 2) red += drawn.pixelColor(x, y) == QColor(255, 0, 0);
    QVERIFY2(red > 100, qPrintable(QString::number(red)));

    // The whole window as PNG: the height follows the width, the resolution is kept.
    answer.format = graphs::PictureFormat::kPng;
    answer.whole_window = true;
    answer.size = QSize(2016, 100);
    answer.dpi = 300;
    file = dir->Path("window.png");
    form->ExportPicture1->trigger();
    const QImage window(file);
    QCOMPARE(window.width(), 2016);
    // The height follows the window's aspect without the menu bar. For instance, a 1024 x 628
    // window with a 20-pixel menu bar gives 2016 * 608 / 1024 = 1197.
    QCOMPARE(window.height(), 2016 * (form->height() - form->menuBar()->height()) / form->width());
    // Dots per metre times 0.0254 metres per inch gives the stored resolution back in dots per
    // inch.
    QCOMPARE(qRound(window.dotsPerMeterX() * 0.0254), 300);

    // A PDF page of the picture's physical size; an existing file is kept unless confirmed.
    answer.format = graphs::PictureFormat::kPdf;
    answer.whole_window = false;
    answer.size = QSize(1800, 900);
    file = dir->Path("graphs.pdf");
    form->ExportPicture1->trigger();
    QVERIFY(dir->Read("graphs.pdf").startsWith("%PDF"));
    // Answers the overwrite question with No, so the existing PNG must stay as it was.
    dialogs->answers = {false};
    file = dir->Path("window.png");
    const QByteArray before = dir->Read("window.png");
    answer.format = graphs::PictureFormat::kPng;
    form->ExportPicture1->trigger();
    QCOMPARE(dialogs->questions.size(), std::size_t(1));
    QCOMPARE(dir->Read("window.png"), before);
    // A picture that cannot be written is reported.
    file = dir->Path("no-such-folder/x.png");
    form->ExportPicture1->trigger();
    QCOMPARE(dialogs->messages.size(), std::size_t(1));
    QVERIFY(
        QString::fromStdString(dialogs->messages[0].text).startsWith("Unable to create file.\n"));
  }

  // The options dialog itself: what is chosen in it comes back; the window's height follows
  // its width, so its field is off while "Whole window" is chosen.
  void exportPictureOptionsDialog() {
    Show();
    PictureOptions initial;
    initial.size = QSize(896, 446);
    // The timer runs inside the dialog's exec. It checks that the offered width is shown, then
    // changes format, width and resolution and picks Whole window.
    QTimer::singleShot(0, form.get(), [] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      QVERIFY(d);
      QCOMPARE(d->findChild<QSpinBox*>("PictureWidth")->value(), 896);
      d->findChild<QComboBox*>("Format")->setCurrentIndex(1);
      d->findChild<QSpinBox*>("PictureWidth")->setValue(1792);
      d->findChild<QSpinBox*>("Resolution")->setValue(300);
      d->findChild<QRadioButton*>("WholeWindow")->click();
      // Under Whole window the height field is disabled.
      QVERIFY(!d->findChild<QSpinBox*>("PictureHeight")->isEnabled());
      d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    const auto chosen = AskPictureOptions(form.get(), initial);
    QVERIFY(chosen);
    // Format index 1 is SVG.
    QCOMPARE(int(chosen->format), int(graphs::PictureFormat::kSvg));
    // The height stays at 446, since its field could not be changed while Whole window was chosen.
    QCOMPARE(chosen->size, QSize(1792, 446));
    QCOMPARE(chosen->dpi, 300);
    QVERIFY(chosen->whole_window);
    QTimer::singleShot(0, form.get(), [] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      QVERIFY(d);
      // A rejected dialog returns nothing.
      d->reject();
    });
    QVERIFY(!AskPictureOptions(form.get(), initial));
  }

  // Print Setup only stores the set-up: its button says OK, not Print.
  void printSetupConfirmsWithOk() {
    Show();
    QString button;
    QTimer::singleShot(0, form.get(), [&] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      QVERIFY(d);
      auto* box = d->findChild<QDialogButtonBox*>();
      QVERIFY(box);
      button = box->button(QDialogButtonBox::Ok)->text();
      d->reject();
    });
    // Print Setup opens a modal dialog, which the timer inspects and rejects.
    form->U1->trigger();
    QCOMPARE(button, QStringLiteral("OK"));
  }

  void fileDialogsAsSpecified() {
    // The open and save dialogs share the CSV filter and the csv suffix.
    for (QFileDialog* d : {&form->Dialogs().OpenDialog1(), &form->Dialogs().SaveDialog1()}) {
      QCOMPARE(d->nameFilters(), QStringList{"CSV file (*.csv)"});
      QCOMPARE(d->defaultSuffix(), QStringLiteral("csv"));
    }
    QCOMPARE(form->Dialogs().OpenDialog1().fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(form->Dialogs().SaveDialog1().acceptMode(), QFileDialog::AcceptSave);
    // Save asks its own overwrite question.
    QVERIFY(form->Dialogs().SaveDialog1().testOption(QFileDialog::DontConfirmOverwrite));
  }
};

// The test program's main, built for WindowTest.
LUMETRA_APP_TEST_MAIN(WindowTest)
#include "window_test.moc"
