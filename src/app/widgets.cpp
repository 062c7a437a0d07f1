/*
 * Implements a bevelled panel, a buffered drawing surface and a drag splitter. Each widget
 * forwards its events to std::function callbacks that the owner sets, and does nothing when a
 * callback is empty. The panel paints its fill, then its bevels, then its caption. The paint box
 * lets the owner draw into a white offscreen image and copies that image to the widget. The
 * splitter turns vertical mouse travel into a requested height for the pane above.
 */
#include "app/widgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace lumetra {

namespace {

const QColor kHighlight(0xFF, 0xFF, 0xFF);
const QColor kShadow(0xA0, 0xA0, 0xA0);

// Each bevel is one pixel wide, so a panel with two bevels gets a contents margin of 2 on every
// side.
int Width(Bevel b) { return b == Bevel::kNone ? 0 : 1; }

// Raised draws light top and left edges with shaded right and bottom edges; lowered swaps the two.
// An empty rectangle draws nothing.
void DrawBevel(QPainter& p, const QRect& r, Bevel bevel) {
  if (bevel == Bevel::kNone || r.width() < 1 || r.height() < 1) return;
  const QColor& top_left = bevel == Bevel::kRaised ? kHighlight : kShadow;
  const QColor& bottom_right = bevel == Bevel::kRaised ? kShadow : kHighlight;
  p.setPen(top_left);
  p.drawLine(r.left(), r.top(), r.right(), r.top());
  p.drawLine(r.left(), r.top(), r.left(), r.bottom());
  p.setPen(bottom_right);
  p.drawLine(r.right(), r.top(), r.right(), r.bottom());
  p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
}

}  // namespace

Panel::Panel(QWidget* parent, Bevel outer, Bevel inner)
    : QWidget(parent), outer_(outer), inner_(inner) {
  const int m = Width(outer) + Width(inner);
  setContentsMargins(m, m, m, m);
}

void Panel::SetColor(const QColor& color) {
  if (color_ == color) return;
  color_ = color;
  update();
}

void Panel::SetCaption(const QString& caption) {
  if (caption_ == caption) return;
  caption_ = caption;
  update();
}

void Panel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (color_.isValid()) p.fillRect(rect(), color_);
  QRect r = rect();
  DrawBevel(p, r, outer_);
  // The inner bevel moves one pixel inward only when there is an outer bevel to make room for.
  if (outer_ != Bevel::kNone) r.adjust(1, 1, -1, -1);
  DrawBevel(p, r, inner_);
  if (!caption_.isEmpty()) {
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(contentsRect(), Qt::AlignCenter, caption_);
  }
}

void Panel::resizeEvent(QResizeEvent*) {
  if (onResize) onResize();
}

PaintBox::PaintBox(QWidget* parent) : QWidget(parent) {
  // Every pixel is painted from the picture below.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PaintBox::SetSeeThrough(bool see_through) {
  if (see_through_ == see_through) return;
  see_through_ = see_through;
  // While see-through, the box no longer paints every pixel, so it must stop declaring itself
  // opaque.
  setAttribute(Qt::WA_OpaquePaintEvent, !see_through);
  update();
}

void PaintBox::paintEvent(QPaintEvent*) {
  if (see_through_) return;
  // The graphs draw into a picture of their own first: there they write their many column
  // strokes straight into the pixels instead of through the painter. The panels under the
  // paint boxes are white, as the picture starts.
  const qreal ratio = devicePixelRatioF();
  // The picture is sized in device pixels. A 200x100 box at ratio 1.5 gets a 300x150 image, which
  // the ratio set below draws back at 200x100 logical size.
  const QSize pixels = (QSizeF(size()) * ratio).toSize();
  // Reallocated only when the size changes; the fill that follows clears it on every paint.
  if (picture_.size() != pixels) picture_ = QImage(pixels, QImage::Format_RGB32);
  picture_.setDevicePixelRatio(ratio);
  picture_.fill(Qt::white);
  if (onPaint) {
    QPainter p(&picture_);
    // What a painter on the widget itself would start with.
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));
    p.setBackground(palette().brush(backgroundRole()));
    onPaint(p);
  }
  QPainter out(this);
  out.drawImage(QPoint(0, 0), picture_);
}

void PaintBox::mousePressEvent(QMouseEvent* e) {
  if (onMouseDown) onMouseDown(e);
}

void PaintBox::mouseMoveEvent(QMouseEvent* e) {
  if (onMouseMove) onMouseMove(e);
}

void PaintBox::mouseReleaseEvent(QMouseEvent* e) {
  if (onMouseUp) onMouseUp(e);
}

void PaintBox::mouseDoubleClickEvent(QMouseEvent* e) {
  if (onDoubleClick) onDoubleClick(e);
}

void PaintBox::wheelEvent(QWheelEvent* e) {
  // With no wheel handler, the event is ignored so that it goes on to the parent widget.
  if (onWheel)
    onWheel(e);
  else
    e->ignore();
}

Splitter::Splitter(QWidget* parent) : QWidget(parent) { setCursor(Qt::SizeVerCursor); }

void Splitter::mousePressEvent(QMouseEvent* e) {
  // Without upperHeight there is no height to start from, so no drag begins.
  if (e->button() != Qt::LeftButton || !upperHeight) return;
  dragging_ = true;
  // Global coordinates stay steady while the owner moves the splitter in answer to each requested
  // height.
  press_y_ = e->globalPosition().toPoint().y();
  start_height_ = upperHeight();
}

void Splitter::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_ || !onUpperHeight) return;
  // Example: pressed at global y 500 with the pane 300 high, moving to y 540 asks for 340. The
  // owner applies any limits.
  onUpperHeight(start_height_ + e->globalPosition().toPoint().y() - press_y_);
}

void Splitter::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) dragging_ = false;
}

}  // namespace lumetra
