// Build-time tool: turns the user manual (Markdown) into the PDF that Help opens.
//   lumetra-manual-pdf MANUAL.md OUTPUT.pdf [PICTURES]
// Pictures the manual names are looked for beside it, then in the folder PICTURES (where the
// build draws the window).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>
#include <cstdio>

namespace {

// Pictures are drawn this wide (in pixels at 96 dpi), the width of the text on an A4 page.
constexpr double kPictureWidth = 620;

// The pictures the manual names, found beside it or else in the folder of drawn pictures.
// Pictures wider than the text are shown as wide as the text, at their full resolution.
// Printing lays out a copy of the document, without its base URL, which asks the default
// provider, not the document it was copied from.
QStringList picture_folders;

QVariant Picture(const QUrl& url) {
  const QString name = QFileInfo(url.isLocalFile() ? url.toLocalFile() : url.path()).fileName();
  for (const QString& folder : picture_folders) {
    QImage image(QDir(folder).filePath(name));
    if (image.isNull()) continue;
    if (image.width() > kPictureWidth) image.setDevicePixelRatio(image.width() / kPictureWidth);
    return image;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: lumetra-manual-pdf MANUAL.md OUTPUT.pdf [PICTURES]\n");
    return 2;
  }
  // Layout needs fonts, not a screen.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QFile in(QString::fromLocal8Bit(argv[1]));
  if (!in.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "lumetra-manual-pdf: cannot read %s\n", argv[1]);
    return 1;
  }
  QTextDocument doc;
  doc.setBaseUrl(QUrl::fromLocalFile(QFileInfo(in.fileName()).absolutePath() + u'/'));
  picture_folders = {QFileInfo(in.fileName()).absolutePath()};
  if (argc == 4) picture_folders.append(QString::fromLocal8Bit(argv[3]));
  QTextDocument::setDefaultResourceProvider(Picture);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(11);
  doc.setDefaultFont(font);
  doc.setDefaultStyleSheet(QStringLiteral("code { font-family: 'DejaVu Sans Mono', monospace; }"));
  doc.setMarkdown(QString::fromUtf8(in.readAll()));

  const QString out_name = QString::fromLocal8Bit(argv[2]);
  {
    QPdfWriter pdf(out_name);
    pdf.setTitle(QStringLiteral("Lumetra User Manual"));
    pdf.setCreator(QStringLiteral("Lumetra"));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    // The document keeps its own margin of 2 cm around the text and puts the page number in it.
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    pdf.setResolution(300);
    doc.print(&pdf);
  }
  if (QFileInfo(out_name).size() == 0) {
    std::fprintf(stderr, "lumetra-manual-pdf: nothing written to %s\n", argv[2]);
    return 1;
  }
  return 0;
}
