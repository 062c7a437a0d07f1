// The pieces of start-up that need no window: the settings file, the ZIZI tool's detection,
// the command line, and the view rules the window runs on resize, scroll and Initialize.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <limits>

#include "app/command_line.h"
#include "app/ini_file.h"
#include "app/window_settings.h"
#include "app/zizi_detect.h"
#include "app_test.h"
#include "graphs/navigation.h"

using namespace lumetra;
using namespace lumetra::apptest;

// Lets WindowSettings, and below it an optional string, be columns of QTest data tables and be
// fetched with QFETCH. In the ZIZI rows an empty optional stands for a PATH that is not set at
// all, which is different from an empty PATH.
Q_DECLARE_METATYPE(WindowSettings)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Builds the default settings and applies one change, so a data row states only the fields that
// differ from the defaults. The rows pass lambdas that capture nothing, which is why they convert
// to this plain function pointer.
WindowSettings With(void (*change)(WindowSettings&)) {
  WindowSettings s;
  change(s);
  return s;
}

}  // namespace

// The view rules read and change the program's global state (DataCount, ScrollState,
// SamplesPerPixel, CursorIndex and others). Resetting it before and after each test keeps one
// test's values from leaking into the next.
class StartupTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { ResetProgramWithGraphs(); }
  void cleanup() { ResetProgramWithGraphs(); }

  // --- The settings file ----------------------------------------------------------------------

  void freshFileHasTheKeysInOrderAndBooleansAsDigits() {
    // Every field is set to a value other than its default, so the round trip below catches a
    // field that is not written or not read.
    Folder dir;
    WindowSettings s;
    s.top = 12;
    s.left = 34;
    s.width = 1100;
    s.height = 700;
    s.amp = 3;
    s.ave = 5;
    s.checks = {false, true, false, true, true, false, true, true};
    QVERIFY(WriteWindowSettings(dir.Path("a.ini"), s));
    QCOMPARE(dir.Read("a.ini"),
             QByteArray(
                 "[Form]\r\nTop=12\r\nLeft=34\r\nWidth=1100\r\nHeight=700\r\n\r\n"
                 "[Settings]\r\nAmp=3\r\nAve=5\r\nCheck1=0\r\nCheck2=1\r\nCheck3=0\r\nCheck4=1\r\n"
                 "Check5=1\r\nCheck6=0\r\nCheck7=1\r\nCheck8=1\r\n"));
    // The reader must give back exactly what was written; this compares the whole struct, not only
    // the bytes.
    QCOMPARE(ReadWindowSettings(dir.Path("a.ini")), s);
  }

  void rewritingKeepsTheUsersOtherLines() {
    Folder dir;
    // The hand-written file has LF line ends, a comment, an unknown key, another section and a
    // lower-case [form] section with a lower-case key. In the expected bytes each line is kept in
    // its place and gets CRLF, and Ave changes in place. Missing Settings keys are added after
    // Colour, before the blank line. The section and key names match without case: width becomes
    // Width=-1 and Top, Left and Height follow. The values shown are those of a default
    // WindowSettings.
    dir.Write(
        "a.ini",
        "; written by hand\n[Settings]\nAve=2\nColour=blue\n\n[Other]\nx=1\n[form]\nwidth=5\n");
    WindowSettings s;
    s.ave = 4;
    QVERIFY(WriteWindowSettings(dir.Path("a.ini"), s));
    QCOMPARE(
        dir.Read("a.ini"),
        QByteArray(
            "; written by hand\r\n[Settings]\r\nAve=4\r\nColour=blue\r\nAmp=1\r\nCheck1=1\r\n"
            "Check2=0\r\nCheck3=1\r\nCheck4=0\r\nCheck5=0\r\nCheck6=1\r\nCheck7=0\r\nCheck8=0\r\n"
            "\r\n[Other]\r\nx=1\r\n[form]\r\nWidth=-1\r\nTop=-1\r\nLeft=-1\r\nHeight=-1\r\n"));
  }

  void rewritingKeepsTheByteOrderMarksBeforeTheFirstLine() {
    // Two marks: the second belongs to the first line, which is therefore no section header.
    // Dropping either would turn it into one, and the stale empty Top would shadow the new.
    Folder dir;
    // The mark is given twice on purpose, as the comment above explains.
    const QByteArray bom("\xEF\xBB\xBF");
    dir.Write("a.ini", (bom + bom + "[Form]\nTop=\n").toStdString());
    WindowSettings s;
    s.top = 10;
    s.left = s.width = s.height = 20;
    QVERIFY(WriteWindowSettings(dir.Path("a.ini"), s));
    // Both marks and the stale empty Top stay as they were. Since reading returns s, the new
    // Top=10 must have been written where the reader takes it, not under the first line.
    QVERIFY(dir.Read("a.ini").startsWith(bom + bom + "[Form]\r\nTop=\r\n"));
    QCOMPARE(ReadWindowSettings(dir.Path("a.ini")), s);
  }

  void rewritingKeepsForeignBytesAsTheyWere() {
    // A comment in another encoding, bytes that are no text, a stray carriage return.
    Folder dir;
    // Written with CRLF ends except for the lone carriage return inside the Note line.
    const QByteArray foreign(
        "; caf\xE9 \xFF\xFE\x81\r\n[Settings]\r\nNote=\xC3\x28\rx\r\nAve=2\r\n");
    dir.Write("a.ini", foreign.toStdString());
    WindowSettings s;
    s.ave = 4;
    QVERIFY(WriteWindowSettings(dir.Path("a.ini"), s));
    const QByteArray now = dir.Read("a.ini");
    // The bytes up to Ave=4 must come back unchanged. The lone carriage return stays inside the
    // Note line instead of splitting it, and only Ave's value is replaced.
    QVERIFY(
        now.startsWith("; caf\xE9 \xFF\xFE\x81\r\n[Settings]\r\nNote=\xC3\x28\rx\r\nAve=4\r\n"));
    QCOMPARE(ReadWindowSettings(dir.Path("a.ini")), s);
  }

  // The settings are never written where that could destroy what the path holds; what can be
  // read is still read.
  void onlyAPlainFileReadWholeIsRewritten() {
    Folder dir;
    // The content begins like a recording, not like settings, and is 4000 bytes long: a write
    // through the link would destroy it.
    const std::string recording = "S/N,Kq70,RATE,100\r\n" + std::string(4000, 'r');
    dir.Write("rec.csv", recording);
    const QString link = dir.Path("link.ini");
    // The write is refused: the recording keeps its bytes and the link is not replaced by a
    // regular file.
    QVERIFY(QFile::link(dir.Path("rec.csv"), link));
    QVERIFY(!WriteWindowSettings(link, WindowSettings{}));
    QCOMPARE(dir.Read("rec.csv"), QByteArray::fromStdString(recording));
    QVERIFY(QFileInfo(link).isSymLink());

    const QString dangling = dir.Path("dangling.ini");
    // The link is made before its target's folder exists. The folder is then created, so following
    // the link would now succeed, yet the writer must still refuse and create nothing at the
    // target.
    QVERIFY(QFile::link(dir.Path("elsewhere/new.ini"), dangling));
    QVERIFY(QDir().mkpath(dir.Path("elsewhere")));
    QVERIFY(!WriteWindowSettings(dangling, WindowSettings{}));
    QVERIFY(!QFile::exists(dir.Path("elsewhere/new.ini")));

    // Beyond the size of any settings file: its beginning is read, the file left alone.
    std::string large = "[Settings]\r\nAve=3\r\n";
    while (large.size() <= (std::size_t{1} << 20)) large += "; " + std::string(98, 'x') + "\r\n";
    // The loop above stops once the file passes 1 MiB (2^20 bytes), with about 100 bytes per added
    // comment line.
    dir.Write("large.ini", large);
    // Reading still finds Ave=3 in the file's beginning, even though the writer refuses this file
    // and leaves every byte as it was.
    QCOMPARE(ReadWindowSettings(dir.Path("large.ini")).ave, 3);
    QVERIFY(!WriteWindowSettings(dir.Path("large.ini"), WindowSettings{}));
    QCOMPARE(dir.Read("large.ini"), QByteArray::fromStdString(large));

    // A settings file read through a link is read, then left as it is.
    dir.Write("real.ini", "[Settings]\r\nAve=5\r\n");
    // A link to a genuine settings file: reading follows it, writing refuses and the target keeps
    // its content.
    QVERIFY(QFile::link(dir.Path("real.ini"), dir.Path("to-real.ini")));
    QCOMPARE(ReadWindowSettings(dir.Path("to-real.ini")).ave, 5);
    QVERIFY(!WriteWindowSettings(dir.Path("to-real.ini"), WindowSettings{}));
    QCOMPARE(dir.Read("real.ini"), QByteArray("[Settings]\r\nAve=5\r\n"));

    // A pipe would be waited on for ever.
    QVERIFY(::mkfifo(dir.File("fifo.ini").c_str(), 0600) == 0);
    // Neither the read nor the write may block on the pipe: reading gives the defaults and writing
    // fails.
    QCOMPARE(ReadWindowSettings(dir.Path("fifo.ini")), WindowSettings{});
    QVERIFY(!WriteWindowSettings(dir.Path("fifo.ini"), WindowSettings{}));
  }

  // A null QByteArray in the ini column means no file is written at all, which the test tells
  // apart with isNull.
  void valuesFallBackToTheirDefaults_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<WindowSettings>("expected");
    QTest::newRow("no file") << QByteArray() << WindowSettings{};
    QTest::newRow("empty sections") << QByteArray("[Form]\r\n[Settings]\r\n") << WindowSettings{};
    QTest::newRow("not integers")
        << QByteArray("[Form]\nTop=ten\nLeft=1.5\n[Settings]\nAmp=\nCheck1=yes\n")
        << WindowSettings{};
    // Read with the last items row below: 6 is accepted for Amp but 7 is not, and 5 for Ave but 6
    // is not. So Amp's list has seven items and Ave's six, indexed from 0.
    QTest::newRow("indices outside the lists")
        << QByteArray("[Settings]\nAmp=7\nAve=6\n") << WindowSettings{};
    QTest::newRow("negative indices")
        << QByteArray("[Settings]\nAmp=-1\nAve=-3\n") << WindowSettings{};
    QTest::newRow("last items") << QByteArray("[Settings]\nAmp=6\nAve=5\n")
                                << With([](WindowSettings& s) { s.amp = 6, s.ave = 5; });
    // The section name matches in capitals, blanks around key and value are skipped, and -7 counts
    // as true just like 1.
    QTest::newRow("any non-zero is true, blanks and case ignored")
        << QByteArray("[SETTINGS]\n check2 = -7 \nCheck1=0\n")
        << With([](WindowSettings& s) { s.checks[1] = true, s.checks[0] = false; });
    // Amp under Form and Top under Settings are both ignored: a key counts only in its own
    // section.
    QTest::newRow("keys of the other section do not count")
        << QByteArray("[Form]\nAmp=4\n[Settings]\nTop=5\n") << WindowSettings{};
    // A leading mark, a zero, a negative number and a plus sign are all read. Height=99 is read as
    // it stands; growing to the minimum size is left to RestoredBounds.
    QTest::newRow("bounds")
        << QByteArray("\xEF\xBB\xBF[Form]\r\nTop=0\r\nLeft=-20\r\nWidth=+1200\r\nHeight=99\r\n")
        << With([](WindowSettings& s) { s.top = 0, s.left = -20, s.width = 1200, s.height = 99; });
  }

  // The fields are compared one by one, so a failure names the field; the checks are compared over
  // kPersistedChecks entries.
  void valuesFallBackToTheirDefaults() {
    QFETCH(QByteArray, ini);
    QFETCH(WindowSettings, expected);
    Folder dir;
    if (!ini.isNull()) dir.Write("a.ini", ini.toStdString());
    const WindowSettings got = ReadWindowSettings(dir.Path("a.ini"));
    QCOMPARE(got.top, expected.top);
    QCOMPARE(got.left, expected.left);
    QCOMPARE(got.width, expected.width);
    QCOMPARE(got.height, expected.height);
    QCOMPARE(got.amp, expected.amp);
    QCOMPARE(got.ave, expected.ave);
    for (int i = 0; i < kPersistedChecks; ++i) QCOMPARE(got.checks[i], expected.checks[i]);
  }

  // -999 is only a marker for no value through value_or, so no row may expect -999 as a parsed
  // number.
  void integersAreDecimalAndInRange_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");  // -999: not an integer
    QTest::newRow("plain") << "42" << 42;
    // The minimum int is written as a long long and then cast, because 2147483648 does not fit in
    // an int literal. The row after it, one beyond the maximum, must be rejected instead of
    // wrapping.
    QTest::newRow("signs") << "-2147483648" << int(-2147483648LL);
    QTest::newRow("too large") << "2147483648" << -999;
    QTest::newRow("hex") << "0x10" << -999;
    QTest::newRow("sign alone") << "-" << -999;
    QTest::newRow("inner blank") << "1 2" << -999;
  }

  void integersAreDecimalAndInRange() {
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(ParseIniInteger(text).value_or(-999), value);
  }

  // A failed write must not create the missing folder on its way.
  void unwritableFileIsReported() {
    Folder dir;
    QVERIFY(!WriteWindowSettings(dir.Path("missing/a.ini"), WindowSettings{}));
    QVERIFY(!QFile::exists(dir.Path("missing")));
  }

  // The expected paths replace only the last extension of the file name, or add .ini when there is
  // none. Dots in folder names, as in lumetra-2.1.0, are not taken for an extension.
  void settingsFileLiesBesideTheProgram_data() {
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("ini");
    QTest::newRow("no extension") << "/opt/lumetra/bin/lumetra"
                                  << "/opt/lumetra/bin/lumetra.ini";
    QTest::newRow("dotted folder") << "/opt/lumetra-2.1.0/lumetra"
                                   << "/opt/lumetra-2.1.0/lumetra.ini";
    QTest::newRow("extension replaced") << "C:/Lumetra/lumetra.exe"
                                        << "C:/Lumetra/lumetra.ini";
    QTest::newRow("last dot only") << "/x/viewer.v2.bin"
                                   << "/x/viewer.v2.ini";
  }

  void settingsFileLiesBesideTheProgram() {
    QFETCH(QString, executable);
    QFETCH(QString, ini);
    QCOMPARE(SettingsPathFor(executable), ini);
  }

  // A null QRect stands for RestoredBounds returning no value, meaning centred at the design size.
  // The rows show that this happens for defaults, for top 0 and for an edge past the int range.
  // Sizes are raised to at least 1024 x 600.
  void placementAtStart_data() {
    QTest::addColumn<WindowSettings>("settings");
    QTest::addColumn<QRect>("bounds");  // null: centred at the design size
    QTest::newRow("never saved") << WindowSettings{} << QRect();
    QTest::newRow("saved") << With([](WindowSettings& s) {
      s.top = 10, s.left = 20, s.width = 1200, s.height = 800;
    }) << QRect(20, 10, 1200, 800);
    QTest::newRow("closed at the top edge")
        << With([](WindowSettings& s) { s.top = 0, s.left = 20, s.width = 1200, s.height = 800; })
        << QRect();
    QTest::newRow("too small grows to the minimum")
        << With([](WindowSettings& s) { s.top = 1, s.left = 1, s.width = 800, s.height = 1; })
        << QRect(1, 1, 1024, 600);
    constexpr int kMax = std::numeric_limits<int>::max();
    // left kMax-1200 plus width 1200 is exactly kMax, which is still accepted. The next row's
    // kMax-1199 plus 1200 would be kMax+1, so it gets no bounds.
    QTest::newRow("right edge at the end of the coordinates") << With([](WindowSettings& s) {
      s.top = 1, s.left = kMax - 1200, s.width = 1200, s.height = 1;
    }) << QRect(kMax - 1200, 1, 1200, 600);
    QTest::newRow("right edge one beyond") << With([](WindowSettings& s) {
      s.top = 1, s.left = kMax - 1199, s.width = 1200, s.height = 1;
    }) << QRect();
    QTest::newRow("right edge beyond the coordinates")
        << With([](WindowSettings& s) { s.top = 2, s.left = kMax, s.width = 2, s.height = 7; })
        << QRect();
    QTest::newRow("bottom edge beyond the coordinates") << With([](WindowSettings& s) {
      s.top = kMax - 100, s.left = 5, s.width = 1200, s.height = 800;
    }) << QRect();
  }

  void placementAtStart() {
    QFETCH(WindowSettings, settings);
    QFETCH(QRect, bounds);
    QCOMPARE(RestoredBounds(settings).value_or(QRect()), bounds);
  }

  // Two screens side by side: 1920 x 1040 usable (a panel below) and 1280 x 1024 right of it.
  void placementOnTheScreens_data() {
    QTest::addColumn<WindowSettings>("settings");
    QTest::addColumn<QRect>("bounds");
    auto at = [](int left, int top, int width, int height) {
      WindowSettings s;
      s.left = left, s.top = top, s.width = width, s.height = height;
      return s;
    };
    constexpr int kMax = std::numeric_limits<int>::max();
    QTest::newRow("within a screen") << at(100, 50, 1200, 800) << QRect(100, 50, 1200, 800);
    QTest::newRow("across both: onto the one showing most of it")
        << at(1800, 100, 1200, 800) << QRect(1920, 100, 1200, 800);
    QTest::newRow("reaching past the right edge moves back")
        << at(2900, 100, 1200, 800) << QRect(1920 + 1280 - 1200, 100, 1200, 800);
    QTest::newRow("reaching below the panel moves up")
        << at(10, 600, 1200, 800) << QRect(10, 240, 1200, 800);
    QTest::newRow("larger than its screen fits it")
        << at(2000, 10, 3000, 3000) << QRect(1920, 0, 1280, 1024);
    QTest::newRow("a size of a billion")
        << at(10, 10, 1000000000, 1000000000) << QRect(0, 0, 1920, 1040);
    QTest::newRow("beyond the right: centred on the nearest")
        << at(9000, 300, 1100, 700) << QRect(1920 + 90, 162, 1100, 700);
    QTest::newRow("below the first: centred on it")
        << at(500, 4000, 1100, 700) << QRect(410, 170, 1100, 700);
    QTest::newRow("at the end of the coordinates")
        << at(kMax, kMax, kMax, kMax) << QRect(1920, 0, 1280, 1024);
    QTest::newRow("never saved: centred at the design size") << WindowSettings{} << QRect();
  }

  void placementOnTheScreens() {
    QFETCH(WindowSettings, settings);
    QFETCH(QRect, bounds);
    // The two usable areas described above; RestoredBounds fits the saved bounds into these
    // rectangles.
    const QList<QRect> screens = {QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 1024)};
    QCOMPARE(RestoredBounds(settings, screens).value_or(QRect()), bounds);
  }

  // A screen smaller than the window's smallest size shows what it can from its corner.
  void placementOnASmallScreen() {
    WindowSettings s;
    s.left = 300, s.top = 200, s.width = 1100, s.height = 900;
    QCOMPARE(RestoredBounds(s, {QRect(0, 0, 800, 600)}).value_or(QRect()), QRect(0, 0, 1024, 600));
  }

  // FormCanResize changes both values in place and raises each one to its minimum on its own: 500
  // becomes 1024 while 700 stays, and 599 becomes 600 while 1500 stays.
  void resizingStopsAtTheMinimum() {
    int w = 500, h = 700;
    FormCanResize(w, h);
    QCOMPARE(QSize(w, h), QSize(1024, 700));
    w = 1500, h = 599;
    FormCanResize(w, h);
    QCOMPARE(QSize(w, h), QSize(1500, 600));
  }

  // --- The ZIZI tool -------------------------------------------------------------------------

  void ziziToolDetection_data() {
    QTest::addColumn<QString>("tool");  // "file", "folder" or "none"
    QTest::addColumn<std::optional<QString>>("path");
    QTest::addColumn<bool>("ready");
    using P = std::optional<QString>;
    // The accepted paths differ in letter case and in where the name sits inside a PATH entry. So
    // the match ignores case and need not cover a whole entry.
    QTest::newRow("runtime in lower case")
        << "file" << P("/usr/bin:/opt/matlab/runtime/v99") << true;
    QTest::newRow("inside a longer name") << "file" << P("/opt/MyMatLabRuntime/bin") << true;
    QTest::newRow("no runtime") << "file" << P("/usr/bin:/bin") << false;
    QTest::newRow("PATH undefined") << "file" << P() << false;
    QTest::newRow("tool missing") << "none" << P("/opt/MATLAB/bin") << false;
    QTest::newRow("a folder of that name") << "folder" << P("/opt/MATLAB/bin") << false;
  }

  void ziziToolDetection() {
    QFETCH(QString, tool);
    QFETCH(std::optional<QString>, path);
    QFETCH(bool, ready);
    Folder dir;
    // A regular file of the tool's name; its content does not matter to the detection.
    if (tool == "file") dir.Write("vidaV.exe", "#!/bin/sh\n");
    // A folder with the tool's name must not count as the tool.
    if (tool == "folder") QVERIFY(QDir(dir.Path(".")).mkdir("vidaV.exe"));
    QCOMPARE(DetectZiziTool(dir.Path("."), path), ready);
  }

  // --- The command line ------------------------------------------------------------------------

  void commandLine_data() {
    // file and screenshot are compared only for rows without an error.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("screenshot");
    QTest::addColumn<bool>("error");
    QTest::newRow("nothing") << QStringList{} << ""
                             << "" << false;
    QTest::newRow("a file") << QStringList{"a.csv"} << "a.csv"
                            << "" << false;
    QTest::newRow("screenshot of a file")
        << QStringList{"--screenshot", "s.png", "a.csv"} << "a.csv"
        << "s.png" << false;
    QTest::newRow("file first") << QStringList{"a.csv", "--screenshot", "s.png"} << "a.csv"
                                << "s.png" << false;
    QTest::newRow("screenshot without a name") << QStringList{"--screenshot"} << ""
                                               << "" << true;
    QTest::newRow("unknown option") << QStringList{"--fast"} << ""
                                    << "" << true;
    QTest::newRow("two files") << QStringList{"a.csv", "b.csv"} << ""
                               << "" << true;
    // "--" ends the options, so a following name that starts with a dash is taken as the file.
    QTest::newRow("a file named like an option") << QStringList{"--", "-x.csv"} << "-x.csv"
                                                 << "" << false;
    // Exporting a picture leaves screenshot empty; the picture's path is kept apart from the
    // screenshot's.
    QTest::newRow("picture") << QStringList{"--export-picture", "f.svg", "--size", "800x400",
                                            "a.csv"}
                             << "a.csv"
                             << "" << false;
    QTest::newRow("picture without a recording") << QStringList{"--export-picture", "f.svg"} << ""
                                                 << "" << true;
    // --size is an error unless --export-picture is also given, and it must be W x H of at least
    // some minimum, which 10x10 is not.
    QTest::newRow("size without a picture") << QStringList{"--size", "800x400", "a.csv"} << ""
                                            << "" << true;
    QTest::newRow("size not WxH") << QStringList{"--export-picture", "f.png", "--size", "800",
                                                 "a.csv"}
                                  << ""
                                  << "" << true;
    QTest::newRow("size too small")
        << QStringList{"--export-picture", "f.png", "--size", "10x10", "a.csv"} << ""
        << "" << true;
    QTest::newRow("display options")
        << QStringList{"--ave", "11", "--average", "--zizi", "a.csv"} << "a.csv"
        << "" << false;
    // --ave takes point counts from the list of choices: 11 is accepted and 4 is not.
    QTest::newRow("moving average of 4") << QStringList{"--ave", "4", "a.csv"} << ""
                                         << "" << true;
    QTest::newRow("moving average without points") << QStringList{"--ave"} << ""
                                                   << "" << true;
  }

  // -1 means --ave was not given. With --ave 5 the stored value is the list index 2, not the
  // number 5.
  void commandLineDisplayOptions() {
    const CommandLine plain = ParseCommandLine({"a.csv"});
    QCOMPARE(plain.ave, -1);
    QVERIFY(!plain.average && !plain.zizi && !plain.version && !plain.paths);
    const CommandLine cl =
        ParseCommandLine({"--ave", "5", "--average", "--zizi", "--screenshot", "s.png", "a.csv"});
    QCOMPARE(cl.ave, 2);  // the item "5 points"
    QVERIFY(cl.average && cl.zizi);
    QVERIFY(ParseCommandLine({"--version"}).version);
    QVERIFY(ParseCommandLine({"--paths"}).paths);
  }

  void commandLine() {
    QFETCH(QStringList, args);
    QFETCH(QString, file);
    QFETCH(QString, screenshot);
    QFETCH(bool, error);
    // An error is a non-empty message. In that case the parse result's other fields are not
    // compared.
    const CommandLine cl = ParseCommandLine(args);
    QCOMPARE(!cl.error.isEmpty(), error);
    if (error) return;
    QCOMPARE(cl.file, file);
    QCOMPARE(cl.screenshot, screenshot);
  }

  // --- View rules ------------------------------------------------------------------------------

  void resizeFollowsThePlotWidth() {
    ScriptedUi ui;
    DataCount = 1000;
    // The rows imply 40 pixels of the form width are not plot columns: 896 gives 856 columns. 1000
    // records need the bar, whose range is 1000-856=144.
    graphs::FormResize(896);  // 856 columns: the recording needs the bar
    QVERIFY(ScrollState.visible);
    QCOMPARE(ScrollState.max, 144);
    ScrollState.position = 144;
    // 916 gives 876 columns and a range of 124, so the position 144 is pulled down to 124.
    graphs::FormResize(916);  // the range shrinks under the position
    QCOMPARE(ScrollState.max, 124);
    QCOMPARE(ScrollState.position, 124);
    // 1040 gives 1000 columns, enough for all 1000 records: the bar is hidden and its position
    // goes back to 0.
    graphs::FormResize(1040);  // everything fits
    QVERIFY(!ScrollState.visible);
    QCOMPARE(ScrollState.position, 0);
    QCOMPARE(DispWidth, 1000);
  }

  // At 4 records per pixel, moves of the bar are collected until they add up to a whole pixel.
  // Only then does the view repaint: from 10, the steps 11 to 13 do nothing and 14 repaints.
  void scrollStepsAccumulateAtCoarseZoom() {
    ScriptedUi ui;
    SamplesPerPixel = 4;
    CursorIndex = 7;
    // The first change repaints every graph and drops the cursor (-1). The cursor set again below
    // survives the later repaint at 14.
    graphs::ScrollBar1Change(10, ui);  // the first change always repaints
    QCOMPARE(ui.repainted, unsigned(kAllGraphs));
    QCOMPARE(CursorIndex, -1);
    CursorIndex = 7;
    ui.repainted = 0;
    for (int p : {11, 12, 13}) graphs::ScrollBar1Change(p, ui);
    QCOMPARE(ui.repainted, 0u);
    graphs::ScrollBar1Change(14, ui);
    QCOMPARE(ui.repainted, unsigned(kAllGraphs));
    QCOMPARE(CursorIndex, 7);  // kept at a coarse zoom
    QCOMPARE(graphs::LastScrollPos, 14);
  }

  // ScrollState is braced as visible, range, position. SampleTime is set so that CalcTimeGrid has
  // a recording's timing to work from.
  void initializeResetsTheView() {
    ScriptedUi ui;
    SampleTime = 100;
    ScrollState = {true, 144, 0};
    // With the bar at 0, no offset and one record per pixel, Initialize finds nothing to reset and
    // does not repaint.
    graphs::I1Click(ui);  // already at the start: nothing to do
    QCOMPARE(ui.repainted, 0u);
    VertOffset = 30;
    SamplesPerPixel = 3;
    ScrollState.position = 50;
    // The offset, zoom and bar position go back to their starting values, the time grid is
    // recomputed, and every graph is repainted.
    graphs::I1Click(ui);
    QCOMPARE(VertOffset, 0);
    QCOMPARE(SamplesPerPixel, 1);
    QCOMPARE(ScrollState.position, 0);
    QCOMPARE(TimeGrid, CalcTimeGrid());
    QCOMPARE(ui.repainted, unsigned(kAllGraphs));
    ui.repainted = 0;
    // With the bar hidden, Initialize repaints even when the view is already at its start.
    ScrollState.visible = false;  // a short recording repaints every time
    graphs::I1Click(ui);
    QCOMPARE(ui.repainted, unsigned(kAllGraphs));
  }
};

// Runs these tests offscreen when there is no display, with the window's looks applied to the
// application.
LUMETRA_APP_TEST_MAIN(StartupTest)
#include "startup_test.moc"
