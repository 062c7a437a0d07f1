// Build-time tool: turns the user manual (Markdown) into the PDF that Help opens.
//   lumetra-manual-pdf MANUAL.md OUTPUT.pdf [PICTURES]
// Pictures the manual names are looked for beside it, then in the folder PICTURES (where the
// build draws the window).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFormat>
#include <QTextFragment>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>
#include <cstdio>

namespace {

// Pictures are drawn this wide (in pixels at 96 dpi), the width of the text on an A4 page.
constexpr double kPictureWidth = 620;

class Manual : public QTextDocument {
 public:
  QString pictures;

 protected:
  QVariant loadResource(int type, const QUrl& name) override {
    if (type == QTextDocument::ImageResource && name.isLocalFile() && !pictures.isEmpty() &&
        !QFileInfo::exists(name.toLocalFile())) {
      const QString drawn = QDir(pictures).filePath(QFileInfo(name.toLocalFile()).fileName());
      if (QFileInfo::exists(drawn)) return QImage(drawn);
    }
    return QTextDocument::loadResource(type, name);
  }
};

// Every picture as wide as the text, whatever its size in pixels.
void FitPictures(QTextDocument& doc) {
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      if (!f.charFormat().isImageFormat()) continue;
      QTextImageFormat image = f.charFormat().toImageFormat();
      image.setWidth(kPictureWidth);
      QTextCursor c(&doc);
      c.setPosition(f.position());
      c.setPosition(f.position() + f.length(), QTextCursor::KeepAnchor);
      c.setCharFormat(image);
    }
  }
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
  Manual doc;
  if (argc == 4) doc.pictures = QString::fromLocal8Bit(argv[3]);
  doc.setBaseUrl(QUrl::fromLocalFile(QFileInfo(in.fileName()).absolutePath() + u'/'));
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(11);
  doc.setDefaultFont(font);
  doc.setDefaultStyleSheet(QStringLiteral("code { font-family: 'DejaVu Sans Mono', monospace; }"));
  doc.setMarkdown(QString::fromUtf8(in.readAll()));
  FitPictures(doc);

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
