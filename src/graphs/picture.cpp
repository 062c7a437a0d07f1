/*
 * Exports the graphs as PNG, SVG or PDF and lays out the three graphs for a picture.
 * PaintGraphArea stacks the main, strip and acceleration graphs with kGap between them, and
 * Proportioned resizes them for a chosen picture height. WritePicture renders a caller's drawing
 * into bytes in memory, scaling its logical units to the output size. Commit then replaces the
 * target file only after every step has succeeded.
 */
#include "graphs/picture.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>

namespace lumetra::graphs {

namespace {

// It converts dots per inch to the dots per metre a PNG stores: 300 dpi gives 11811.
constexpr double kMetresPerInch = 0.0254;

// The message is stored only when `error` is non-null. It always returns false, so callers can
// return its result directly.
bool Fail(QString* error, const QString& why) {
  if (error) *error = why;
  return false;
}

// Written next to the target and moved over it at the end: a failed export leaves no half
// picture behind and the previous file intact.
bool Commit(const QString& path, const QByteArray& bytes, QString* error) {
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly)) return Fail(error, out.errorString());
  // A short write counts as a failure; the save file is dropped uncommitted, and the target stays
  // as it was.
  if (out.write(bytes) != bytes.size()) return Fail(error, out.errorString());
  if (!out.commit()) return Fail(error, out.errorString());
  return true;
}

void Draw(QPainter& p, QSize pixels, QSize logical, const std::function<void(QPainter&)>& draw) {
  // The scales are separate per axis: logical 800×600 drawn into 2400×1800 pixels is scaled by 3
  // both ways.
  const double sx = static_cast<double>(pixels.width()) / logical.width();
  const double sy = static_cast<double>(pixels.height()) / logical.height();
  p.scale(sx, sy);
  // Enlarged, the lines are smoothed as a figure wants them; at 1:1 the picture is the
  // screen's, pixel for pixel.
  if (sx != 1.0 || sy != 1.0) p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  draw(p);
}

}  // namespace

std::optional<PictureFormat> PictureFormatOf(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("png")) return PictureFormat::kPng;
  if (suffix == QLatin1String("svg")) return PictureFormat::kSvg;
  if (suffix == QLatin1String("pdf")) return PictureFormat::kPdf;
  return std::nullopt;
}

QSize GraphAreaView::Size() const {
  return QSize(main.size.width(),
               main.size.height() + strip.size.height() + accel.size.height() + 2 * kGap);
}

void PaintGraphArea(QPainter& p, const GraphAreaView& v) {
  p.fillRect(QRect(QPoint(0, 0), v.Size()), Qt::white);
  // Each graph is painted between save and restore, so its translation and clip do not carry into
  // the next graph.
  p.save();
  p.setClipRect(QRect(QPoint(0, 0), v.main.size));
  PaintMainGraph(p, v.main);
  p.restore();
  p.save();
  p.translate(0, v.main.size.height() + GraphAreaView::kGap);
  p.setClipRect(QRect(QPoint(0, 0), v.strip.size));
  if (v.strip_notice.isEmpty()) {
    PaintStripGraph(p, v.strip);
  } else {
    p.setPen(Qt::black);
    p.drawText(QRect(QPoint(0, 0), v.strip.size), Qt::AlignCenter, v.strip_notice);
  }
  p.restore();
  p.save();
  p.translate(0, v.main.size.height() + v.strip.size.height() + 2 * GraphAreaView::kGap);
  p.setClipRect(QRect(QPoint(0, 0), v.accel.size));
  PaintAccelGraph(p, v.accel);
  p.restore();
}

GraphAreaView Proportioned(GraphAreaView v, int width, int height) {
  constexpr int kMinHeight = 60;
  const int h1 = std::max(1, v.main.size.height()), h2 = std::max(1, v.strip.size.height());
  const int h3 = std::max(1, v.accel.size.height());
  // Each of the first two graphs takes its share of the room, at least 60. The last one takes what
  // remains, so the heights add up to the room unless the minimums push the total past it. With
  // heights 300, 150 and 150 and a height of 612, the graphs become 300, 150 and 150.
  const int room = std::max(3 * kMinHeight, height - 2 * GraphAreaView::kGap);
  const int total = h1 + h2 + h3;
  const int a = std::max(kMinHeight, room * h1 / total);
  const int b = std::max(kMinHeight, room * h2 / total);
  const int c = std::max(kMinHeight, room - a - b);
  v.main.size = QSize(width, a);
  v.strip.size = QSize(width, b);
  v.accel.size = QSize(width, c);
  return v;
}

bool WritePicture(const QString& path, PictureFormat format, QSize pixels, int dpi, QSize logical,
                  const std::function<void(QPainter&)>& draw, QString* error) {
  if (pixels.isEmpty() || logical.isEmpty() || dpi <= 0)
    return Fail(error, QStringLiteral("The picture has no size."));
  QByteArray bytes;
  switch (format) {
    case PictureFormat::kPng: {
      // A null image means the pixels could not be allocated.
      QImage image(pixels, QImage::Format_RGB32);
      if (image.isNull()) return Fail(error, QStringLiteral("The picture is too large."));
      image.fill(Qt::white);
      const auto dpm = static_cast<int>(std::lround(dpi / kMetresPerInch));  // dpi > 0 here
      image.setDotsPerMeterX(dpm);
      image.setDotsPerMeterY(dpm);
      {
        QPainter p(&image);
        Draw(p, pixels, logical, draw);
      }
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::WriteOnly);
      if (!image.save(&buffer, "PNG")) return Fail(error, QStringLiteral("PNG encoding failed."));
      break;
    }
    case PictureFormat::kSvg: {
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::WriteOnly);
      QSvgGenerator svg;
      svg.setOutputDevice(&buffer);
      svg.setSize(pixels);
      svg.setViewBox(QRect(QPoint(0, 0), pixels));
      svg.setResolution(dpi);
      svg.setTitle(QStringLiteral("Lumetra"));
      QPainter p;
      if (!p.begin(&svg)) return Fail(error, QStringLiteral("SVG output failed."));
      Draw(p, pixels, logical, draw);
      p.end();
      break;
    }
    case PictureFormat::kPdf: {
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::WriteOnly);
      QPdfWriter pdf(&buffer);
      pdf.setCreator(QStringLiteral("Lumetra"));
      pdf.setResolution(dpi);
      // The page is the picture's physical size: 1200×900 pixels at 300 dpi make a 4×3 inch page.
      const QSizeF inches(static_cast<double>(pixels.width()) / dpi,
                          static_cast<double>(pixels.height()) / dpi);
      pdf.setPageSize(QPageSize(inches, QPageSize::Inch, QString(), QPageSize::ExactMatch));
      pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
      QPainter p;
      if (!p.begin(&pdf)) return Fail(error, QStringLiteral("PDF output failed."));
      // The page in device units at this resolution.
      Draw(p, QSize(pdf.width(), pdf.height()), logical, draw);
      p.end();
      break;
    }
  }
  return Commit(path, bytes, error);
}

}  // namespace lumetra::graphs
