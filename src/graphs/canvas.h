// Drawing helpers shared by the graphs: the colours, text placed by its top-left corner on an
// opaque white background, and numbers and times in the user's regional separators.
#pragma once

#include <QChar>
#include <QColor>
#include <QFont>
#include <QRgb>
#include <QString>
#include <cstdint>

class QPainter;

namespace lumetra::graphs {

inline const QColor kDarkGrey(64, 64, 64);
inline const QColor kSilver(192, 192, 192);
inline const QColor kMaroon(128, 0, 0);
inline const QColor kLime(0, 255, 0);
inline const QColor kTeal(0, 128, 128);
inline const QColor kBlack(0, 0, 0);
inline const QColor kOlive(128, 128, 0);

struct Separators {
  QChar decimal = QLatin1Char('.');
  QChar time = QLatin1Char(':');
};

// The separators of the user's regional settings.
Separators SystemSeparators();

// The bold face of `font`. Tahoma's bold file keeps its bold shapes only as the bitmaps of
// the small sizes (its outlines are the regular ones): those sizes are drawn unsmoothed, from
// the bitmaps, or the bold text would look regular.
QFont BoldFont(QFont font);

// Text at (x, y) as its top-left corner, in the pen's colour on an opaque white background.
void TextOut(QPainter& p, int x, int y, const QString& text);
int TextWidth(const QPainter& p, const QString& text);
int TextHeight(const QPainter& p);

// A straight line of the current pen between pixel centres, as a one-pixel pen draws it.
void Line(QPainter& p, int x1, int y1, int x2, int y2);

// Solid rectangles of one colour. Written straight into the pixels when the painter draws
// one to one onto an image of 32-bit pixels, with nothing that would change what fillRect
// writes (clip, opacity, composition, transparency); through the painter otherwise
// (widgets, printing). A zoomed-out paint fills tens of thousands of them.
class RectFiller {
 public:
  RectFiller(QPainter& p, const QColor& color);
  void Fill(int x, int y, int w, int h);

 private:
  QPainter& p_;
  QColor color_;
  uchar* bits_ = nullptr;
  qsizetype stride_ = 0;
  int width_ = 0, height_ = 0, dx_ = 0, dy_ = 0;
  QRgb pixel_ = 0;
};

// printf's "%*.*f" with the decimal separator replaced.
QString FormatFixed(double v, int width, int decimals, const Separators& s);
// "h:nn:ss" of whole seconds; hours are not wrapped at a day.
QString FormatHms(std::int64_t seconds, const Separators& s);

}  // namespace lumetra::graphs
