// Processing > ZIZI from the window, with the separation tool beside the program and a PATH
// that names a MATLAB runtime, on every example format.
#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include "app/tform1.h"
#include "app/widgets.h"
#include "app_test.h"
#include "zizi/zizi_command.h"
#include "zizi/zizi_ready.h"

using namespace lumetra;
using namespace lumetra::apptest;

class ZiziWindowTest : public QObject, WindowSession {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // The tool is copied beside this program by the build; the runtime only has to be named.
    qputenv("PATH", qgetenv("PATH") + ":/opt/matlab/runtime");
  }

  void init() { Begin(); }
  void cleanup() { End(); }

  void separatesEveryExampleFormat_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("regionTwoAlreadyShown");
    for (const char* f :
         {"wearable-ch1.csv", "model1.csv", "model2.csv", "model3.csv", "model4.csv"})
      QTest::newRow(f) << QString::fromLatin1(f)
                       << (QByteArray(f).startsWith("model3") || QByteArray(f).startsWith("model4")
                               ? false
                               : true);
  }

  void separatesEveryExampleFormat() {
    QFETCH(QString, file);
    QFETCH(bool, regionTwoAlreadyShown);
    QVERIFY(ZiziReady);
    dialogs->open_files.push_back(std::string(LUMETRA_EXAMPLES_DIR "/") + file.toStdString());
    form->O1->trigger();
    QVERIFY(DataCount > 0);
    QVERIFY(form->HDMSH1->isEnabled());
    QCOMPARE(form->Region2CheckBox->isHidden(), !regionTwoAlreadyShown);
    const int rows = DataCount;

    form->HDMSH1->trigger();
    QVERIFY2(dialogs->messages.empty(),
             dialogs->messages.empty() ? "" : dialogs->messages[0].text.c_str());
    QVERIFY(ZiziApplied);
    QCOMPARE(DataCount, rows);
    QCOMPARE(form->Region2CheckBox->text(), QStringLiteral("ExBrain"));
    QVERIFY(!form->Region2CheckBox->isHidden());
    QVERIFY(!form->OriginPanel->isHidden());
    QVERIFY(!form->HDMSH1->isEnabled());
    QVERIFY(!form->O2->isVisible());
    for (int c = 0; c < ChCount; ++c)
      if (Controls.ChCheckBoxes[c].enabled) QVERIFY(ZiziKs[c] > 0.0f && ZiziKs[c] <= 5.0f);

    // What a user sees: the components, with and without the original data.
    form->resize(1024, 628);
    form->Region2CheckBox->click();
    form->Region2Data1CheckBox->click();
    const QString base = QStringLiteral(LUMETRA_SHOTS_DIR "/zizi-") + QFileInfo(file).baseName();
    QVERIFY(form->grab().save(base + QStringLiteral("-original.png")));
    form->OriginCheckBox->click();
    QVERIFY(form->grab().save(base + QStringLiteral("-components.png")));
  }

  // A tool that would run for long: the window says so in a box with a Stop button, goes on
  // handling its events meanwhile, and Stop ends the run as a failed one.
  void aRunningToolCanBeStopped() {
    dialogs->open_files.push_back(std::string(LUMETRA_EXAMPLES_DIR "/model3.csv"));
    form->O1->trigger();
    QVERIFY(DataCount > 0);
    const int rows = DataCount;
    const DATA_TYPE first = DataBuf[0];
    const std::string row0(reinterpret_cast<const char*>(&first), sizeof(DATA_TYPE));
    Folder tool_dir;
    tool_dir.Write(QString::fromLatin1(kZiziToolFile), "#!/bin/sh\nexec sleep 30\n");
    QFile::setPermissions(tool_dir.Path(QString::fromLatin1(kZiziToolFile)),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QString label, button;
    bool shown = false, modal = false;
    // The user, looking at the window now and then while the tool runs.
    QTimer user;
    user.setInterval(50);
    QObject::connect(&user, &QTimer::timeout, form.get(), [&] {
      auto* box = form->findChild<QProgressDialog*>(QStringLiteral("ToolProgress"));
      if (!box || !box->isVisible()) return;
      user.stop();
      shown = true;
      modal = box->isModal();
      label = box->labelText();
      if (auto* stop = box->findChild<QPushButton*>()) {
        button = stop->text();
        stop->click();
      }
    });
    user.start();
    const ZiziOutcome outcome =
        lumetra::HDMSH1Click(tool_dir.File(QString()), tool_dir.File(QString()), form->Ui());

    QVERIFY(shown);
    QVERIFY(modal);
    QCOMPARE(label, QStringLiteral("ZIZI processing is running."));
    QCOMPARE(button, QStringLiteral("Stop"));
    QCOMPARE(outcome, ZiziOutcome::kToolFailed);
    QCOMPARE(dialogs->messages, (std::vector<Message>{{"ERROR", "Failed to ZIZI processing."}}));
    QVERIFY(!form->findChild<QProgressDialog*>());
    QCOMPARE(DataCount, rows);
    const DATA_TYPE now = DataBuf[0];
    QVERIFY(row0 == std::string(reinterpret_cast<const char*>(&now), sizeof(DATA_TYPE)));
    QVERIFY(!ZiziApplied);
    QCOMPARE(dialogs->busy, 0);
  }
};

LUMETRA_APP_TEST_MAIN(ZiziWindowTest)
#include "zizi_window_test.moc"
