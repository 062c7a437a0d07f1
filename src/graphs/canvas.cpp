#include "graphs/canvas.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <cstdio>

namespace lumetra::graphs {

Separators SystemSeparators() {
  const QLocale locale = QLocale::system();
  Separators s;
  const QString dp = locale.decimalPoint();
  if (dp.size() == 1) s.decimal = dp.at(0);
  // The separator is the first character after the hours in the short time format.
  const QString f = locale.timeFormat(QLocale::ShortFormat);
  const int h = f.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive);
  if (h >= 0) {
    int i = h;
    while (i < f.size() && (f.at(i) == QLatin1Char('h') || f.at(i) == QLatin1Char('H'))) ++i;
    if (i < f.size() && !f.at(i).isLetterOrNumber() && !f.at(i).isSpace()) s.time = f.at(i);
  }
  return s;
}

void TextOut(QPainter& p, int x, int y, const QString& text) {
  const QFontMetrics fm(p.font());
  p.setBackgroundMode(Qt::OpaqueMode);
  p.setBackground(Qt::white);
  p.drawText(QRect(x, y, fm.horizontalAdvance(text), fm.height()),
             Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
  p.setBackgroundMode(Qt::TransparentMode);
}

int TextWidth(const QPainter& p, const QString& text) {
  return QFontMetrics(p.font()).horizontalAdvance(text);
}

int TextHeight(const QPainter& p) { return QFontMetrics(p.font()).height(); }

void Line(QPainter& p, int x1, int y1, int x2, int y2) {
  p.drawLine(QPointF(x1 + 0.5, y1 + 0.5), QPointF(x2 + 0.5, y2 + 0.5));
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
