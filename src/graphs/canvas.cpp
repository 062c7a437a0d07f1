#include "graphs/canvas.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QLocale>
#include <QPaintEngine>
#include <QPainter>
#include <QStaticText>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace lumetra::graphs {

Separators SystemSeparators() {
  const QLocale locale = QLocale::system();
  Separators s;
  const QString dp = locale.decimalPoint();
  if (dp.size() == 1) s.decimal = dp.at(0);
  // The separator is the first character after the hours in the short time format.
  const QString f = locale.timeFormat(QLocale::ShortFormat);
  const auto h = f.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive);
  if (h >= 0) {
    qsizetype i = h;
    while (i < f.size() && (f.at(i) == QLatin1Char('h') || f.at(i) == QLatin1Char('H'))) ++i;
    if (i < f.size() && !f.at(i).isLetterOrNumber() && !f.at(i).isSpace()) s.time = f.at(i);
  }
  return s;
}

QFont BoldFont(QFont font) {
  font.setBold(true);
  // The sizes the bold Tahoma file holds bitmaps for.
  constexpr int kSmallest = 9, kLargest = 16;
  const int px = QFontInfo(font).pixelSize();
  if (QFontInfo(font).family() == QLatin1String("Tahoma") && px >= kSmallest && px <= kLargest)
    font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

namespace {

// A label laid out once: a day in view draws the same few labels hundreds of times, and laying
// one out costs several times what drawing it does.
struct Label {
  QFont font;
  QStaticText text;
  qreal width = 0, height = 0;  // of the background drawText fills in the opaque mode
  int advance = 0;              // QFontMetrics::horizontalAdvance
};

const Label& LabelOf(const QFont& font, const QString& text) {
  // Never destroyed: fonts outliving the application would be freed after their engines.
  static auto& cache = *new QHash<QString, std::vector<Label>>;
  // Time labels change with the view: the cache is emptied before it grows large.
  constexpr qsizetype kMostTexts = 512;
  auto it = cache.find(text);
  if (it != cache.end())
    for (const Label& l : *it)
      if (l.font == font) return l;
  if (it == cache.end()) {
    if (cache.size() >= kMostTexts) cache.clear();
    it = cache.insert(text, {});
  }
  Label l;
  l.font = font;
  l.text = QStaticText(text);
  l.text.setTextFormat(Qt::PlainText);
  l.text.prepare(QTransform(), font);
  const QFontMetricsF metrics(font);
  l.width = metrics.horizontalAdvance(text);
  l.height = metrics.ascent() + metrics.descent();
  l.advance = QFontMetrics(font).horizontalAdvance(text);
  it->push_back(std::move(l));
  return it->back();
}

// Pixels one to one, on a raster device: there a label's cached layout draws the same pixels
// as drawText, and elsewhere (printing, scaled pictures) it is not needed.
bool OneToOne(const QPainter& p) {
  const QPaintEngine* engine = p.paintEngine();
  return engine && engine->type() == QPaintEngine::Raster &&
         p.deviceTransform().type() <= QTransform::TxTranslate;
}

}  // namespace

void TextOut(QPainter& p, int x, int y, const QString& text) {
  p.setBackground(Qt::white);
  if (OneToOne(p)) {
    // The background drawText fills in the opaque mode, then the text.
    const Label& l = LabelOf(p.font(), text);
    p.fillRect(QRectF(x, y, l.width, l.height), Qt::white);
    p.drawStaticText(QPointF(x, y), l.text);
    return;
  }
  const QFontMetrics fm(p.font());
  p.setBackgroundMode(Qt::OpaqueMode);
  p.drawText(QRect(x, y, fm.horizontalAdvance(text), fm.height()),
             Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
  p.setBackgroundMode(Qt::TransparentMode);
}

int TextWidth(const QPainter& p, const QString& text) {
  if (OneToOne(p)) return LabelOf(p.font(), text).advance;
  return QFontMetrics(p.font()).horizontalAdvance(text);
}

int TextHeight(const QPainter& p) { return QFontMetrics(p.font()).height(); }

void Line(QPainter& p, int x1, int y1, int x2, int y2) {
  p.drawLine(QPointF(x1 + 0.5, y1 + 0.5), QPointF(x2 + 0.5, y2 + 0.5));
}

RectFiller::RectFiller(QPainter& p, const QColor& color) : p_(p), color_(color) {
  QPaintDevice* device = p.device();
  const QTransform t = p.deviceTransform();
  if (!device || device->devType() != QInternal::Image || p.hasClipping() || p.opacity() != 1.0 ||
      p.compositionMode() != QPainter::CompositionMode_SourceOver || color.alpha() != 255 ||
      t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) ||
      t.dy() != std::floor(t.dy()))
    return;
  auto* image = static_cast<QImage*>(device);
  const QImage::Format f = image->format();
  if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 &&
      f != QImage::Format_ARGB32_Premultiplied)
    return;
  // The painter has detached the image when it began: this neither copies nor reallocates.
  bits_ = image->bits();
  stride_ = image->bytesPerLine();
  width_ = image->width();
  height_ = image->height();
  dx_ = static_cast<int>(t.dx());
  dy_ = static_cast<int>(t.dy());
  pixel_ = color.rgba();
}

void RectFiller::Fill(int x, int y, int w, int h) {
  if (!bits_) {
    p_.fillRect(QRect(x, y, w, h), color_);
    return;
  }
  const int x0 = std::max(x + dx_, 0), x1 = std::min(x + dx_ + w, width_);
  const int y0 = std::max(y + dy_, 0), y1 = std::min(y + dy_ + h, height_);
  for (int row = y0; row < y1; ++row) {
    auto* line = reinterpret_cast<QRgb*>(bits_ + static_cast<qsizetype>(row) * stride_);
    for (int col = x0; col < x1; ++col) line[col] = pixel_;
  }
}

QString FormatFixed(double v, int width, int decimals, const Separators& s) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, v);
  QString t = QString::fromLatin1(buf);
  t.replace(QLatin1Char('.'), s.decimal);
  return t;
}

QString FormatHms(std::int64_t seconds, const Separators& s) {
  if (seconds < 0) seconds = 0;
  const std::int64_t h = seconds / 3600, m = seconds / 60 % 60, sec = seconds % 60;
  return QStringLiteral("%1%2%3%4%5")
      .arg(h)
      .arg(s.time)
      .arg(m, 2, 10, QLatin1Char('0'))
      .arg(s.time)
      .arg(sec, 2, 10, QLatin1Char('0'));
}

}  // namespace lumetra::graphs
