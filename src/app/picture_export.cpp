/*
 * Turns the graph area into a picture in two ways: through the Export Picture dialog, and through
 * the --export-picture command, which needs no window. The command opens the recording with
 * console messages and sets the global DispWidth before loading. It then stretches the graphs over
 * the whole recording and lays out a GraphAreaView with the design strip heights, scaled to the
 * size asked for. Finally it paints that view into a PNG, SVG or PDF file. The suffix and filter
 * helpers give PNG for any format they do not list.
 */
#include "app/picture_export.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPainter>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cstdio>

#include "app/command_line.h"
#include "app/qt_dialogs.h"
#include "graphs/navigation.h"
#include "ingest/open_command.h"
#include "processing/signals.h"
#include "store/console_ui.h"
#include "store/controls.h"
#include "store/view_state.h"

namespace lumetra {

QString PictureSuffix(graphs::PictureFormat format) {
  switch (format) {
    case graphs::PictureFormat::kSvg:
      return QStringLiteral("svg");
    case graphs::PictureFormat::kPdf:
      return QStringLiteral("pdf");
    case graphs::PictureFormat::kPng:
      break;
  }
  return QStringLiteral("png");
}

QString PictureFilter(graphs::PictureFormat format) {
  switch (format) {
    case graphs::PictureFormat::kSvg:
      return QStringLiteral("SVG drawing (*.svg)");
    case graphs::PictureFormat::kPdf:
      return QStringLiteral("PDF document (*.pdf)");
    case graphs::PictureFormat::kPng:
      break;
  }
  return QStringLiteral("PNG image (*.png)");
}

// The combo box items PNG, SVG, PDF are cast to graphs::PictureFormat and back, so they must
// follow that enum's order.
std::optional<PictureOptions> AskPictureOptions(QWidget* owner, const PictureOptions& initial) {
  QDialog dialog(owner);
  dialog.setObjectName(QStringLiteral("ExportPictureDialog"));
  dialog.setWindowTitle(QStringLiteral("Export Picture"));
  auto* form = new QFormLayout;
  auto* format = new QComboBox(&dialog);
  format->setObjectName(QStringLiteral("Format"));
  format->addItems(
      {QStringLiteral("PNG image"), QStringLiteral("SVG drawing"), QStringLiteral("PDF document")});
  format->setCurrentIndex(static_cast<int>(initial.format));
  form->addRow(QStringLiteral("Format:"), format);
  auto* graphs = new QRadioButton(QStringLiteral("Graph area"), &dialog);
  graphs->setObjectName(QStringLiteral("GraphArea"));
  auto* window = new QRadioButton(QStringLiteral("Whole window"), &dialog);
  window->setObjectName(QStringLiteral("WholeWindow"));
  (initial.whole_window ? window : graphs)->setChecked(true);
  auto* area = new QVBoxLayout;
  area->addWidget(graphs);
  area->addWidget(window);
  form->addRow(QStringLiteral("Area:"), area);
  // The range is set before the value, so an initial value outside the range is clamped into it.
  const auto spin = [&](const char* name, int value, int min, int max, const QString& suffix) {
    auto* s = new QSpinBox(&dialog);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(min, max);
    s->setValue(value);
    s->setSuffix(suffix);
    return s;
  };
  auto* width = spin("PictureWidth", initial.size.width(), kMinPictureSide, kMaxPictureSide,
                     QStringLiteral(" px"));
  auto* height = spin("PictureHeight", initial.size.height(), kMinPictureSide, kMaxPictureSide,
                      QStringLiteral(" px"));
  auto* dpi = spin("Resolution", initial.dpi, 36, 2400, QStringLiteral(" dpi"));
  form->addRow(QStringLiteral("Width:"), width);
  form->addRow(QStringLiteral("Height:"), height);
  form->addRow(QStringLiteral("Resolution:"), dpi);
  // The window keeps its own proportions: its height follows the width.
  height->setEnabled(!initial.whole_window);
  QObject::connect(window, &QRadioButton::toggled, height,
                   [height](bool on) { height->setEnabled(!on); });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addLayout(form);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  PictureOptions o;
  o.format = static_cast<graphs::PictureFormat>(format->currentIndex());
  o.whole_window = window->isChecked();
  o.size = QSize(width->value(), height->value());
  o.dpi = dpi->value();
  return o;
}

// Returns 2 when the picture's name has the wrong suffix, 1 when the recording cannot be opened or
// loaded or the picture cannot be written, and 0 on success.
int ExportPictureCommand(const QString& picture, QSize size, const QString& recording) {
  const auto format = graphs::PictureFormatOf(picture);
  if (!format) {
    std::fprintf(stderr, "lumetra: %s: the picture's name must end in .png, .svg or .pdf\n",
                 qPrintable(picture));
    return 2;
  }
  // The graph area of the window at its design size, unless asked otherwise.
  if (size.isEmpty()) size = QSize(896, 236 + 96 + 102 + 2 * graphs::GraphAreaView::kGap);
  ConsoleUserInterface console;
  // This is set before the recording is opened, so loading already sees the export width. For
  // example, 896 gives 856.
  DispWidth = size.width() - 40;
  const OpenResult result = OpenCommand(ToCorePath(recording), console);
  if (result == OpenResult::kNotOpened) {
    std::fprintf(stderr, "lumetra: cannot open %s\n", qPrintable(recording));
    return 1;
  }
  // Results other than kLoaded and kNotOpened end with 1 and print nothing here.
  if (result != OpenResult::kLoaded) return 1;  // the reason went to standard error
  // The whole recording: what a figure of it wants.
  graphs::FormResize(size.width());
  graphs::WholeRecording(console);

  graphs::GraphAreaView view;
  // The design heights 236, 96 and 102 are set first. Proportioned then fits them into the width
  // and height asked for.
  view.main.size = QSize(size.width(), 236);
  view.strip.size = QSize(size.width(), 96);
  view.accel.size = QSize(size.width(), 102);
  view.main.series_colors = view.strip.series_colors = graphs::DesignSeriesColors();
  view.main.separators = view.strip.separators = graphs::SystemSeparators();
  view.strip_notice = FromCoreText(Controls.Panel3Text);
  view = graphs::Proportioned(view, size.width(), size.height());
  // The application font was set by ApplyLook before this command ran, so the picture uses the
  // window's text face.
  const QFont font = QApplication::font();
  QString error;
  // The resolution is fixed at 96 dpi. The painter draws in the coordinates of view.Size(), and
  // the picture has the requested size.
  const bool written = graphs::WritePicture(
      picture, *format, size, 96, view.Size(),
      [&](QPainter& p) {
        p.setFont(font);
        graphs::PaintGraphArea(p, view);
      },
      &error);
  if (!written) {
    std::fprintf(stderr, "lumetra: cannot write %s: %s\n", qPrintable(picture), qPrintable(error));
    return 1;
  }
  return 0;
}

}  // namespace lumetra
