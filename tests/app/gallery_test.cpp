// What a user sees on every example format: the window as opened, with the cursor read-out,
// zoomed in steps by middle drags to the whole recording, after a vertical offset drag and at
// "x16", and a page printed into a PDF file. The pictures are kept beside this program for
// people to look at; the test checks the state each gesture leaves and that the graphs change.
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPrinter>

#include "app/tform1.h"
#include "app/widgets.h"
#include "app_test.h"
#include "generate.h"
#include "graphs/navigation.h"
#include "store/view_state.h"

using namespace lumetra;
using namespace lumetra::apptest;

namespace {

void Mouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
           QPoint at) {
  QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

void Drag(QWidget* w, Qt::MouseButton button, QPoint from, QPoint to) {
  Mouse(w, QEvent::MouseButtonPress, button, button, from);
  // In steps, as a hand moves: the direction is decided after a few pixels.
  for (int i = 1; i <= 10; ++i)
    Mouse(w, QEvent::MouseMove, Qt::NoButton, button, from + (to - from) * i / 10);
  Mouse(w, QEvent::MouseButtonRelease, button, Qt::NoButton, to);
}

// The picture after the repaints a gesture asked for (the read-out follows the strip graph's
// paint).
QImage Graphs(TForm1& form) {
  QCoreApplication::processEvents();
  form.repaint();
  return form.grab().toImage();
}

}  // namespace

class GalleryTest : public QObject, WindowSession {
  Q_OBJECT

  void Shot(const QString& base, const char* what) {
    QVERIFY(Graphs(*form).save(base + QLatin1Char('-') + QLatin1String(what) + ".png"));
  }

 private slots:
  void init() {
    Begin();
    form->resize(1024, 628);
    form->show();
  }

  void cleanup() { End(); }

  void everyFormat_data() {
    QTest::addColumn<QString>("file");
    for (const char* f :
         {"wearable-ch1.csv", "model1.csv", "model2.csv", "model3.csv", "model4.csv"})
      QTest::newRow(f) << QStringLiteral(LUMETRA_EXAMPLES_DIR "/") + QLatin1String(f);
    // Three hours of a wearable recording: thousands of records per view even zoomed in a bit.
    QTest::newRow("wearable-3h") << QString();
  }

  void everyFormat() {
    QFETCH(QString, file);
    QString base = QStringLiteral(LUMETRA_SHOTS_DIR "/gallery-");
    if (file.isEmpty()) {
      gen::GenOptions o;
      o.rows = 3 * 36000;
      file = dir->Path("wearable-3h.csv");
      QVERIFY(gen::WriteRecording(o, QFile::encodeName(file).toStdString()));
      base += QStringLiteral("wearable-3h");
    } else {
      base += QFileInfo(file).baseName();
    }
    dialogs->open_files.push_back(QFile::encodeName(file).toStdString());
    form->O1->trigger();
    QVERIFY(DataCount > 0);
    QVERIFY(dialogs->messages.empty());
    Shot(base, "opened");

    // A click on the strip graph at one record per column puts the cursor there.
    QCOMPARE(SamplesPerPixel, 1);
    const int first = ViewStart();
    Mouse(form->PaintBox2, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {320, 50});
    Mouse(form->PaintBox2, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {320, 50});
    QCOMPARE(CursorIndex, first + 300);
    Graphs(*form);
    QVERIFY(form->ReadoutGroupBox->isVisible());
    Shot(base, "cursor");

    // Middle drags to the left zoom out, a step per 50 pixels, up to the whole recording.
    const QImage one = Graphs(*form);
    Drag(form->PaintBox1, Qt::MiddleButton, {600, 100}, {400, 100});
    QCOMPARE(SamplesPerPixel, std::min(5, MaxSamplesPerPixel));
    if (MaxSamplesPerPixel > 1) {
      QVERIFY(Graphs(*form) != one);
      QVERIFY(!form->ReadoutGroupBox->isVisible());
    }
    Shot(base, "zoom5");
    for (int i = 0; i < 40 && SamplesPerPixel < MaxSamplesPerPixel; ++i)
      Drag(form->PaintBox1, Qt::MiddleButton, {880, 100}, {20, 100});
    QCOMPARE(SamplesPerPixel, MaxSamplesPerPixel);
    Shot(base, "whole");

    // A left drag downwards offsets the main graph; a double click takes the offset back.
    Drag(form->PaintBox1, Qt::LeftButton, {400, 40}, {400, 40 + graphs::PlotHeight / 4});
    QCOMPARE(VertOffset, 25);
    Shot(base, "offset");
    Mouse(form->PaintBox1, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, {400, 40});
    QCOMPARE(VertOffset, 0);

    const int x16 = form->AmpComboBox->findText(QStringLiteral("x16"));
    QVERIFY(x16 >= 0);
    form->AmpComboBox->setCurrentIndex(x16);
    QCOMPARE(Controls.AmpComboBox, x16);
    Shot(base, "x16");

    // Print Setup chooses a PDF file, Print writes one page there.
    const QString pdf = base + QStringLiteral(".pdf");
    QFile::remove(pdf);
    form->printSetupDialog = [&](QPrinter& p) {
      p.setOutputFormat(QPrinter::PdfFormat);
      p.setOutputFileName(pdf);
    };
    form->U1->trigger();
    form->P1->trigger();
    QCOMPARE(dialogs->messages,
             (std::vector<Message>{
                 {"Print", "The page was printed to the PDF file:\n" + pdf.toStdString()}}));
    QFile out(pdf);
    QVERIFY(out.open(QIODevice::ReadOnly));
    const QByteArray bytes = out.readAll();
    QVERIFY(bytes.startsWith("%PDF"));
    QCOMPARE(
        bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "),
        qsizetype(1));
  }
};

LUMETRA_APP_TEST_MAIN(GalleryTest)
#include "gallery_test.moc"
