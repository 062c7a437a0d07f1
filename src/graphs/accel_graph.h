// The acceleration graph: the three axes on a fixed scale of plus and minus 2 G.
#pragma once

#include <QColor>
#include <QSize>
#include <array>

class QPainter;

namespace lumetra::graphs {

struct AccelGraphView {
  QSize size;  // of PaintBox3
  std::array<QColor, 3> colors{QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 128, 0)};
  bool exhaustive = false;
};

void PaintAccelGraph(QPainter& p, const AccelGraphView& view);

}  // namespace lumetra::graphs
