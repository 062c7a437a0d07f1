// The few controls of the window that Qt has no exact counterpart for: panels with bevels
// and a caption, the graphs' drawing surfaces, and a splitter that keeps both panes usable.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>

class QPainter;

namespace lumetra {

enum class Bevel { kNone, kRaised, kLowered };

// A rectangle with up to two one-pixel bevels, a fill colour and a centred caption. Its
// children are placed by the owner; the contents rectangle lies inside the bevels.
class Panel : public QWidget {
 public:
  explicit Panel(QWidget* parent, Bevel outer = Bevel::kNone, Bevel inner = Bevel::kNone);

  void SetColor(const QColor& color);  // an invalid colour leaves the parent's background
  QColor Color() const { return color_; }
  void SetCaption(const QString& caption);
  QString Caption() const { return caption_; }

  std::function<void()> onResize;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  Bevel outer_, inner_;
  QColor color_;
  QString caption_;
};

// A surface the graphs draw on. Every paint asks the owner to draw afresh, into a picture of
// the box's size kept between paints only to save the allocation.
class PaintBox : public QWidget {
 public:
  explicit PaintBox(QWidget* parent);

  std::function<void(QPainter&)> onPaint;
  std::function<void(QMouseEvent*)> onMouseDown, onMouseMove, onMouseUp, onDoubleClick;
  std::function<void(QWheelEvent*)> onWheel;

  // Paints nothing and lets the panel below show through (its caption included), while the
  // mouse still reaches the box.
  void SetSeeThrough(bool see_through);
  bool SeeThrough() const { return see_through_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;

 private:
  QImage picture_;
  bool see_through_ = false;
};

// A horizontal bar that resizes the control above it by dragging. The owner decides the
// limits; the splitter reports the wanted height of the upper control.
class Splitter : public QWidget {
 public:
  explicit Splitter(QWidget* parent);

  std::function<int()> upperHeight;        // height of the control above at press time
  std::function<void(int)> onUpperHeight;  // a drag asks for this height

 protected:
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  bool dragging_ = false;
  int press_y_ = 0;
  int start_height_ = 0;
};

}  // namespace lumetra
