// The viewer's executable as a user starts it: a screenshot with and without a display,
// wrong arguments, and the help document the build puts beside it.
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <cstdlib>

#include "app_test.h"

using namespace lumetra::apptest;

namespace {

const QString kLumetra = QStringLiteral(LUMETRA_EXECUTABLE);

struct Run {
  int exit_code = -1;
  QByteArray out, err;
};

Run Start(const QStringList& args,
          QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(kLumetra, args);
  Run r;
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  r.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  return r;
}

// Pixels of `area` within 60 of `colour` in every channel (text is drawn smoothed).
int Count(const QImage& image, const QRect& area, QRgb colour) {
  auto near = [](int a, int b) { return std::abs(a - b) <= 60; };
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb p = image.pixel(x, y);
      n += near(qRed(p), qRed(colour)) && near(qGreen(p), qGreen(colour)) &&
           near(qBlue(p), qBlue(colour));
    }
  return n;
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class LaunchTest : public QObject {
  Q_OBJECT

 private slots:
  void screenshotWithoutADisplay() {
    Folder dir;
    dir.Write("w.csv", NumberedWearableFile(1, 2000));
    const QString ini = QFileInfo(kLumetra).absolutePath() + "/lumetra.ini";
    const QByteArray ini_before = ReadAll(ini);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    const Run r = Start({"--screenshot", dir.Path("shot.png"), dir.Path("w.csv")}, env);
    QCOMPARE(r.exit_code, 0);
    const QImage shot(dir.Path("shot.png"));
    QCOMPARE(shot.width(), 1008);
    const int menu = shot.height() - 569;
    QVERIFY2(menu > 10 && menu < 40, qPrintable(QString::number(shot.height())));
    // The graphs' white panels with the main graph drawn on them, the red "Acc. X" caption,
    // the loaded file's labels.
    const int white = Count(shot, QRect(20, menu + 100, 100, 100), qRgb(255, 255, 255));
    QVERIFY2(white > 100 * 100 / 2 && white < 100 * 100, qPrintable(QString::number(white)));
    QVERIFY(Count(shot, QRect(922, menu + 449, 40, 13), qRgb(255, 0, 0)) > 10);
    QVERIFY(Count(shot, QRect(886, menu + 16, 100, 13), qRgb(0, 0, 0)) > 10);
    // Rendering a picture leaves the user's settings alone.
    QCOMPARE(ReadAll(ini), ini_before);
  }

  void screenshotReportsWhatItCouldNotDo() {
    // A file that cannot be loaded fails the run; the picture still shows the window as it was.
    Folder dir;
    dir.Write("bad.csv", ReplaceLine(NumberedWearableFile(1, 3), 5, "x,y"));
    const Run r = Start({"--screenshot", dir.Path("shot.png"), dir.Path("bad.csv")});
    QCOMPARE(r.exit_code, 1);
    QVERIFY2(r.err.contains("ERROR: Data format error."), r.err.constData());
    QVERIFY(QFileInfo(dir.Path("shot.png")).size() > 0);

    const Run missing = Start({"--screenshot", dir.Path("missing.png"), dir.Path("missing.csv")});
    QCOMPARE(missing.exit_code, 1);
    QVERIFY2(missing.err.contains("cannot open"), missing.err.constData());
    dir.Write("empty.csv", "");
    QCOMPARE(Start({"--screenshot", dir.Path("empty.png"), dir.Path("empty.csv")}).exit_code, 1);

    const Run unwritable = Start({"--screenshot", dir.Path("missing/shot.png")});
    QCOMPARE(unwritable.exit_code, 1);
    QVERIFY(unwritable.err.contains("cannot write"));
  }

  // A figure of a recording without a display: the picture's format from its name, the
  // whole recording in the graphs, checked by independent readers.
  void exportPictureWithoutADisplay() {
    Folder dir;
    dir.Write("w.csv", NumberedWearableFile(1, 3000));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    const Run svg = Start(
        {"--export-picture", dir.Path("f.svg"), "--size", "1200x600", dir.Path("w.csv")}, env);
    QCOMPARE(svg.exit_code, 0);
    const QByteArray text = ReadAll(dir.Path("f.svg"));
    QVERIFY(text.contains("HbI[mM]"));
    QVERIFY(text.contains("<path"));
    QVERIFY(QSvgRenderer(dir.Path("f.svg")).isValid());
    QProcess rsvg;
    rsvg.start("rsvg-convert", {dir.Path("f.svg"), "-o", dir.Path("f-rsvg.png")});
    QVERIFY(rsvg.waitForFinished(30000));
    QCOMPARE(rsvg.exitCode(), 0);
    QCOMPARE(QImage(dir.Path("f-rsvg.png")).size(), QSize(1200, 600));

    const Run png = Start(
        {"--export-picture", dir.Path("f.png"), "--size", "1200x600", dir.Path("w.csv")}, env);
    QCOMPARE(png.exit_code, 0);
    const QImage image(dir.Path("f.png"));
    QCOMPARE(image.size(), QSize(1200, 600));
    // 3000 records in 1160 columns: 3 per column, so the trace ends at column 20 + 1000.
    const auto red_in = [&](int x0, int x1) {
      return Count(image, QRect(x0, 0, x1 - x0, 300), qRgb(255, 0, 0));
    };
    QVERIFY(red_in(30, 1000) > 100);
    QCOMPARE(red_in(1030, 1170), 0);

    const Run pdf = Start({"--export-picture", dir.Path("f.pdf"), dir.Path("w.csv")}, env);
    QCOMPARE(pdf.exit_code, 0);
    QVERIFY(ReadAll(dir.Path("f.pdf")).startsWith("%PDF"));

    const Run gif = Start({"--export-picture", dir.Path("f.gif"), dir.Path("w.csv")}, env);
    QCOMPARE(gif.exit_code, 2);
    const Run missing =
        Start({"--export-picture", dir.Path("g.png"), dir.Path("missing.csv")}, env);
    QCOMPARE(missing.exit_code, 1);
    QVERIFY(!QFile::exists(dir.Path("g.png")));
    const Run unwritable =
        Start({"--export-picture", dir.Path("no/g.png"), dir.Path("w.csv")}, env);
    QCOMPARE(unwritable.exit_code, 1);
    QVERIFY(unwritable.err.contains("cannot write"));
  }

  void wrongArgumentsShowTheUsage() {
    const Run r = Start({"--fast"});
    QCOMPARE(r.exit_code, 2);
    QVERIFY(r.err.contains("unknown option --fast"));
    QVERIFY(r.err.contains("usage: lumetra [OPTIONS] [FILE]"));
    const Run help = Start({"--help"});
    QCOMPARE(help.exit_code, 0);
    QVERIFY(help.out.contains("--screenshot PNG [OPTIONS] [FILE]"));
    const Run version = Start({"--version"});
    QCOMPARE(version.exit_code, 0);
    QCOMPARE(version.out, QByteArray("lumetra 2.1.0\n"));
  }

  // From its build folder the program keeps everything beside itself.
  void pathsBesideTheProgram() {
    const Run r = Start({"--paths"});
    QCOMPARE(r.exit_code, 0);
    const QString folder = QFileInfo(kLumetra).absolutePath();
    QCOMPARE(QString::fromLocal8Bit(r.out),
             QStringLiteral("settings: %1/lumetra.ini\nmanual: %1/lumetra_en.pdf\n"
                            "separation tool: %1/vidaV.exe\nZIZI exchange: %1/zizi-XXXXXX\n")
                 .arg(folder));
  }

  // ZIZI asked for on the command line: the picture shows its components, or the run fails
  // when ZIZI cannot be offered.
  void screenshotAfterZizi() {
    Folder dir;
    const QString model3 = QStringLiteral(LUMETRA_EXAMPLES_DIR "/model3.csv");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", "/usr/bin:/bin:/opt/MATLAB/runtime");
    const Run r = Start({"--screenshot", dir.Path("z.png"), "--zizi", model3}, env);
    QCOMPARE(r.exit_code, 0);
    QVERIFY2(!r.err.contains("ERROR"), r.err.constData());
    env.insert("PATH", "/usr/bin:/bin");
    const Run not_ready = Start({"--screenshot", dir.Path("n.png"), "--zizi", model3}, env);
    QCOMPARE(not_ready.exit_code, 1);
    QVERIFY2(not_ready.err.contains("ZIZI processing is not available"), not_ready.err.constData());
    QVERIFY(QFileInfo(dir.Path("n.png")).size() > 0);
  }

  void helpDocumentLiesBesideTheProgram() {
    const QByteArray pdf = ReadAll(QFileInfo(kLumetra).absolutePath() + "/lumetra_en.pdf");
    QVERIFY(pdf.startsWith("%PDF-"));
    auto pages = QRegularExpression("/Type /Page\\b(?!s)").globalMatch(QString::fromLatin1(pdf));
    int n = 0;
    for (; pages.hasNext(); pages.next()) ++n;
    QVERIFY2(n >= 4, qPrintable(QString::number(n)));
  }
};

LUMETRA_APP_TEST_MAIN(LaunchTest)
#include "launch_test.moc"
