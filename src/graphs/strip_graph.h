// The channel strip graph: the raw values of the selected channel on fixed scales, and the
// cursor read-out it fills while the cursor is drawn.
#pragma once

#include <QSize>
#include <QString>
#include <array>

#include "graphs/main_graph.h"

class QPainter;

namespace lumetra::graphs {

struct StripGraphView {
  QSize size;  // of PaintBox2
  std::array<QColor, kSeries> series_colors;
  QColor origin_color = kOlive;
  Separators separators;
  bool exhaustive = false;
};

// The read-out group's contents: its caption, the six labels top to bottom (OXHb35, DXHb35,
// TOHb35, STO2, OXHb4, DXHb4) and which of them show.
struct Readout {
  bool visible = false;
  QString caption;
  std::array<QString, 6> texts;
  std::array<bool, 6> shown{};
};

// "Ks=" and the selected channel's ZIZI coefficient, two decimals.
QString KsText(float ks, const Separators& s);

// The read-out for the cursor record (the caller has checked that the cursor is drawn).
Readout CursorReadout(const Separators& s);

// Paints PaintBox2; returns what the read-out group shows.
Readout PaintStripGraph(QPainter& p, const StripGraphView& view);

}  // namespace lumetra::graphs
