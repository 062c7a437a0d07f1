// File > Export > Picture and `lumetra --export-picture`: the graphs (or the whole window)
// as a PNG, SVG or PDF picture of a chosen size and resolution.
#pragma once

#include <QSize>
#include <QString>
#include <optional>

#include "graphs/picture.h"

class QWidget;

namespace lumetra {

struct PictureOptions {
  graphs::PictureFormat format = graphs::PictureFormat::kPng;
  bool whole_window = false;  // else the graph area
  QSize size;                 // pixels; for the whole window the height follows the width
  int dpi = 96;
};

inline constexpr int kMinPictureSide = 100;
inline constexpr int kMaxPictureSide = 20000;

QString PictureSuffix(graphs::PictureFormat format);
QString PictureFilter(graphs::PictureFormat format);

// The options dialog; nothing when cancelled.
std::optional<PictureOptions> AskPictureOptions(QWidget* owner, const PictureOptions& initial);

// `lumetra --export-picture FILE [--size WxH] RECORDING`: the recording opened, the whole of
// it in the graphs, written as FILE's format. Needs no display. Returns the exit code.
int ExportPictureCommand(const QString& picture, QSize size, const QString& recording);

}  // namespace lumetra
