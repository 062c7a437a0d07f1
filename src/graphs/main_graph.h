// The main graph: the ticked series of the enabled channels (or of their average) on two
// scales, StO2 in percent on the left and haemoglobin in mM on the right.
#pragma once

#include <QColor>
#include <QSize>
#include <array>

#include "graphs/canvas.h"
#include "graphs/time_axis.h"
#include "store/store.h"

class QPainter;

namespace lumetra::graphs {

// Range factor 2^(2 - index) of the AmpComboBox item, and the width of the mM labels.
double AmpFactor(int amp_index);
int AmpLabelWidth(int amp_index);

// What one paint of the main graph needs besides the store and the view state.
struct MainGraphView {
  QSize size;  // of PaintBox1
  std::array<QColor, kSeries> series_colors;
  QColor origin_color = kOlive;  // series 0 and 1 after ZIZI
  Separators separators;
  bool exhaustive = false;  // see Axis::exhaustive
};

// The series colours the window is designed with.
std::array<QColor, kSeries> DesignSeriesColors();

// BrightDown: each 8-bit component halved.
QColor BrightDown(const QColor& c);

// Paints PaintBox1 and returns the plot height it used (PlotHeight).
int PaintMainGraph(QPainter& p, const MainGraphView& view);

// The bold axis titles above a plot, left in the black pen.
void AxisTitles(QPainter& p, const Axis& a);

}  // namespace lumetra::graphs
