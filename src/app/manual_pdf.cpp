// Build-time tool: turns the user manual (Markdown) into the PDF that Help opens.
//   lumetra-manual-pdf MANUAL.md OUTPUT.pdf
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: lumetra-manual-pdf MANUAL.md OUTPUT.pdf\n");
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
