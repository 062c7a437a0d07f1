// Printing: the page layout, a page printed into a PDF file, and a print that fails.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "app/look.h"
#include "app/tform1.h"
#include "graphs/printing.h"
#include "support/scripted_ui.h"

namespace lumetra {
namespace {

TEST(PrintRect, WidthOrHeightLimits) {
  struct Case {
    QSize image, page;
    QRect want;
  };
  const Case cases[] = {
      // The window at its design size on portrait A4 at 600 dpi: the width limits.
      {{1008, 569}, {4961, 7016}, {496, 701, 3968, 2239}},
      // Landscape paper and a nearly square window: the height limits.
      {{600, 569}, {7016, 4961}, {701, 496, 4184, 3968}},
      // Equal scales count as height-limited.
      {{100, 100}, {1000, 1000}, {100, 100, 800, 800}},
  };
  for (const Case& c : cases) EXPECT_EQ(graphs::PrintRect(c.image, c.page), c.want);
}

QImage FirstPage(const QString& pdf, const QString& dir) {
  QProcess::execute(
      QStringLiteral("pdftoppm"),
      {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"), QStringLiteral("-f"),
       QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, dir + QStringLiteral("/page")});
  return QImage(dir + QStringLiteral("/page.png"));
}

TEST(Print, OnePageWithTheWindowAtTheComputedRectangle) {
  QTemporaryDir dir;
  TForm1 form;
  form.screenshotMode = true;
  test::ScriptedUi messages;
  form.SetDialogs(&messages);
  form.show();
  const QString pdf = dir.filePath(QStringLiteral("page.pdf"));
  form.printSetupDialog = [&](QPrinter& p) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(pdf);
    p.setPageSize(QPageSize(QPageSize::A4));
    p.setPageOrientation(QPageLayout::Portrait);
  };
  form.U1Click();
  form.P1Click();
  EXPECT_EQ(messages.Shown(),
            std::vector<std::string>{"Print: The page was printed to the PDF file:\n" +
                                     pdf.toStdString()});

  QProcess info;
  info.start(QStringLiteral("pdfinfo"), {pdf});
  info.waitForFinished();
  const QString out = QString::fromLatin1(info.readAllStandardOutput());
  EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Pages: +1\n")))) << out.toStdString();

  const QImage page = FirstPage(pdf, dir.path());
  ASSERT_FALSE(page.isNull());
  // Where the printable area lies on the page, the picture sits at its computed rectangle:
  // the window's grey face inside it, white paper outside it.
  QPrinter& printer = form.Printer();
  const QRectF paint = printer.pageLayout().paintRectPoints();
  const QRect r =
      graphs::PrintRect(form.ClientImage().size(), QSize(printer.width(), printer.height()));
  const double scale = 72.0 / printer.resolution();
  const QRectF on_page(paint.left() + r.left() * scale, paint.top() + r.top() * scale,
                       r.width() * scale, r.height() * scale);
  auto grey = [&](double x, double y) {
    const QColor c = page.pixelColor(static_cast<int>(x), static_cast<int>(y));
    return c.red() > 200 && c.red() < 250;
  };
  auto white = [&](double x, double y) {
    return page.pixelColor(static_cast<int>(x), static_cast<int>(y)) == QColor(Qt::white);
  };
  EXPECT_TRUE(grey(on_page.left() + 3, on_page.top() + 30));
  EXPECT_TRUE(grey(on_page.right() - 3, on_page.bottom() - 3));
  EXPECT_TRUE(white(on_page.left() - 3, on_page.top() + 30));
  EXPECT_TRUE(white(on_page.right() + 3, on_page.bottom() - 3));
  EXPECT_TRUE(white(on_page.left() + 30, on_page.bottom() + 3));
  EXPECT_NEAR(on_page.width() / on_page.height(), 1008.0 / 569, 0.02);
}

TEST(Print, AFailureIsReportedAndChangesNothing) {
  TForm1 form;
  form.screenshotMode = true;
  test::ScriptedUi messages;
  form.SetDialogs(&messages);
  // PDF output into a folder that does not exist.
  form.Printer().setOutputFormat(QPrinter::PdfFormat);
  form.Printer().setOutputFileName(QStringLiteral("/nonexistent-folder/x/page.pdf"));
  form.P1Click();
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0], std::string("ERROR: ") + std::string(kMsgPrintFailed));
}

}  // namespace
}  // namespace lumetra

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  lumetra::ApplyLook(app);
  return RUN_ALL_TESTS();
}
