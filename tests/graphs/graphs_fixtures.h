// Shared pieces of the graph tests: recordings written straight into
// the store, the window's font, and pictures rendered both ways.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <functional>
#include <random>

#include "graphs/accel_graph.h"
#include "graphs/main_graph.h"
#include "graphs/navigation.h"
#include "graphs/strip_graph.h"
#include "graphs/trace.h"
#include "processing/signals.h"
#include "store/controls.h"
#include "store/store.h"
#include "store/view_state.h"
#include "support/graph_state.h"
#include "support/scripted_ui.h"

namespace lumetra::graphtest {

using namespace test;

// The paint boxes at the window's design size.
inline const QSize kMainSize(896, 236);
inline const QSize kStripSize(896, 96);
inline const QSize kAccelSize(896, 102);

// The window's font: Tahoma at 11 pixels when installed.
inline QFont WindowFont() {
  static const QFont font = [] {
    QFont f(QStringLiteral("Sans Serif"));
    const char* path = "/usr/share/wine/fonts/tahoma.ttf";
    if (QFile::exists(path)) {
      const int id = QFontDatabase::addApplicationFont(path);
      QFontDatabase::addApplicationFont("/usr/share/wine/fonts/tahomabd.ttf");
      const QStringList families = QFontDatabase::applicationFontFamilies(id);
      if (!families.isEmpty()) f = QFont(families.first());
    }
    f.setPixelSize(11);
    return f;
  }();
  return font;
}

// Every value of record r: `value(r, block, series)`, accelerations `accel(r, axis)`.
// `channels` raw channels; the smoothed, differential and average blocks get the same
// kind of values so every block draws something.
inline void FillRecording(int count, int channels, const std::function<float(int, int, int)>& value,
                          const std::function<float(int, int)>& accel) {
  ResetProgramWithGraphs();
  DataCount = count;
  ChCount = channels;
  SampleTime = 100;
  StartTime = 45000.0 + 10.0 / 24;  // 10:00:00
  DeviceType = 1;
  for (int r = 0; r < count; ++r) {
    auto d = DataBuf[r];
    d.time = r * 0.1 / 86400;
    d.seq = r;
    d.gx = accel(r, 0);
    d.gy = accel(r, 1);
    d.gz = accel(r, 2);
    for (int b = 0; b < kBlocks; ++b)
      for (int s = 0; s < kSeries; ++s) d.block[b].val[s] = value(r, b, s);
  }
  for (int c = 0; c < kChannels; ++c) {
    Controls.ChCheckBoxes[c].visible = c < channels;
    Controls.ChRadioButtons[c].visible = c < channels;
  }
}

// Sets the view as Open leaves it, then zooms to `spp` and scrolls to `start`.
inline void SetView(int spp, int start) {
  SamplesPerPixel = 1;
  if (DataCount > DispWidth) {
    MaxSamplesPerPixel = (DataCount + DispWidth - 1) / DispWidth;
    ScrollState = {true, DataCount - DispWidth, 0};
  } else {
    MaxSamplesPerPixel = 1;
    ScrollState = SCROLLBAR_STATE{};
  }
  SamplesPerPixel = spp;
  if (ScrollState.visible) ScrollState.position = start;
  TimeGrid = CalcTimeGrid();
}

enum class Graph { kMain, kStrip, kAccel };

inline QSize SizeOf(Graph g) {
  return g == Graph::kMain ? kMainSize : g == Graph::kStrip ? kStripSize : kAccelSize;
}

// How the painter reaches the pixels: straight, through a clip (which the painter must
// honour itself), or shifted into a larger image as a widget's backing store is.
enum class Surface { kPlain, kClipped, kShifted };

inline QImage Render(Graph g, bool exhaustive = false, graphs::Readout* readout = nullptr,
                     int* plot_height = nullptr, Surface surface = Surface::kPlain) {
  const QPoint shift = surface == Surface::kShifted ? QPoint(13, 9) : QPoint(0, 0);
  QImage image(SizeOf(g) + QSize(2 * shift.x(), 2 * shift.y()), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.translate(shift);
  if (surface == Surface::kClipped) p.setClipRect(QRect(QPoint(0, 0), SizeOf(g)));
  p.setFont(WindowFont());
  const auto colors = graphs::DesignSeriesColors();
  switch (g) {
    case Graph::kMain: {
      graphs::MainGraphView v{SizeOf(g), colors, graphs::kOlive, {}, exhaustive};
      const int h = graphs::PaintMainGraph(p, v);
      if (plot_height) *plot_height = h;
      break;
    }
    case Graph::kStrip: {
      graphs::StripGraphView v{SizeOf(g), colors, graphs::kOlive, {}, exhaustive};
      const graphs::Readout r = graphs::PaintStripGraph(p, v);
      if (readout) *readout = r;
      break;
    }
    case Graph::kAccel: {
      graphs::AccelGraphView v;
      v.size = SizeOf(g);
      v.exhaustive = exhaustive;
      graphs::PaintAccelGraph(p, v);
      break;
    }
  }
  return image.copy(QRect(shift, SizeOf(g)));
}

inline int DifferingPixels(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
  return n;
}

inline QColor At(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }

}  // namespace lumetra::graphtest
