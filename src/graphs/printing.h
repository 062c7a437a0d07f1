// The printed page: the window's picture scaled to 80 % of the page's width or height,
// whichever limits, with the window's aspect ratio, a tenth of the page from the left and top.
#pragma once

#include <QRect>
#include <QSize>

class QImage;
class QPainter;

namespace lumetra::graphs {

QRect PrintRect(QSize image, QSize page);

// Draws `image` stretched into PrintRect on a page of `page` device pixels.
void DrawPrintPage(QPainter& p, QSize page, const QImage& image);

}  // namespace lumetra::graphs
