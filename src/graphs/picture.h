// Pictures of the graphs for papers and slides: PNG, SVG (text as text, traces as paths) or
// PDF, at a chosen size and resolution.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

#include "graphs/accel_graph.h"
#include "graphs/main_graph.h"
#include "graphs/strip_graph.h"

class QPainter;

namespace lumetra::graphs {

enum class PictureFormat { kPng, kSvg, kPdf };

// By the file name's suffix, ignoring case; nothing for any other.
std::optional<PictureFormat> PictureFormatOf(const QString& path);

// The three graphs one above the other, as the window shows them.
struct GraphAreaView {
  MainGraphView main;
  StripGraphView strip;
  AccelGraphView accel;
  QString strip_notice;  // shown in place of the strip graph (a result file has none)
  static constexpr int kGap = 6;
  QSize Size() const;
};

// Stacks `view`'s graphs on white, each at its own size.
void PaintGraphArea(QPainter& p, const GraphAreaView& view);

// Heights of the three graphs for a graph area of `height` in all, in the proportions of
// `like` (the window's), each graph at least 60 high.
GraphAreaView Proportioned(GraphAreaView like, int width, int height);

// Writes a picture of `pixels` at `dpi` into `path`: `draw` paints `logical` units, scaled
// evenly to fill it. PNG keeps the resolution as its own, PDF is a page of the picture's
// physical size, SVG keeps both. False, with the reason in `error`, when nothing was written.
bool WritePicture(const QString& path, PictureFormat format, QSize pixels, int dpi, QSize logical,
                  const std::function<void(QPainter&)>& draw, QString* error);

}  // namespace lumetra::graphs
