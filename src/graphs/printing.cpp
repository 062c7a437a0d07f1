/*
 * Fits a window picture onto a printed page and draws it there.
 */
#include "graphs/printing.h"

#include <QImage>
#include <QPainter>
#include <cmath>

namespace lumetra::graphs {

QRect PrintRect(QSize image, QSize page) {
  const int pw = page.width(), ph = page.height();
  const int w = image.width(), h = image.height();
  if (w <= 0 || h <= 0 || pw <= 0 || ph <= 0) return {};
  const int aw = static_cast<int>(std::floor(pw * 0.8));
  const int ah = static_cast<int>(std::floor(ph * 0.8));
  const double sx = static_cast<double>(aw) / w, sy = static_cast<double>(ah) / h;
  int out_w, out_h;
  // Whichever scale is smaller sets the size: an 800×600 image on a 1000×1000 page gives an
  // 800×600 rectangle at (100, 100).
  if (sy > sx) {
    out_w = aw;
    out_h = static_cast<int>(std::floor(h * sx));
  } else {
    out_h = ah;
    out_w = static_cast<int>(std::floor(w * sy));
  }
  return QRect(pw / 10, ph / 10, out_w, out_h);
}

void DrawPrintPage(QPainter& p, QSize page, const QImage& image) {
  p.drawImage(PrintRect(image.size(), page), image);
}

}  // namespace lumetra::graphs
