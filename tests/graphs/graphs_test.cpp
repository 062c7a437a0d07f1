// What a user sees on the three graphs: grid lines at the computed rows and columns, traces
// at their heights and clamped at the frame, the marker lines, the labels' texts and the
// cursor read-out.
#include <QPaintEngine>

#include "graphs_fixtures.h"

namespace lumetra::graphtest {
namespace {

const QRgb kSilverRgb = qRgb(192, 192, 192);

// Every series of every block at `v`, accelerations at `g`.
void Flat(int count, float v, float g = 0.0f) {
  FillRecording(
      count, 2, [v](int, int, int) { return v; }, [g](int, int) { return g; });
  SetView(1, 0);
}

TEST(Labels, TimesAndNumbersInTheUsersSeparators) {
  const graphs::Separators dot, comma{QLatin1Char(','), QLatin1Char('.')};
  EXPECT_EQ(graphs::FormatHms(3723, dot), "1:02:03");
  EXPECT_EQ(graphs::FormatHms(90000, dot), "25:00:00");  // elapsed, never wrapped
  EXPECT_EQ(graphs::FormatHms(90000, comma), "25.00.00");
  EXPECT_EQ(graphs::ClockLabel(45000.5, 90000, dot), "13:00:00");  // clock time wraps
  const struct {
    int amp;
    double k;
    const char* want;
  } hb[] = {{2, 5, "0.0"}, {2, 6, "0.1"}, {3, 6, "0.05"}, {6, 7, "0.01250"}, {2, 4, "-0.1"}};
  for (const auto& c : hb) {
    const int w = graphs::AmpLabelWidth(c.amp);
    EXPECT_EQ(graphs::FormatFixed((0.1 * c.k - 0.5) * graphs::AmpFactor(c.amp), w, w - 2, dot),
              c.want);
  }
  EXPECT_EQ(graphs::FormatFixed(0.00625, 7, 5, comma), "0,00625");
  EXPECT_EQ(graphs::BrightDown(QColor(255, 0, 0)), QColor(127, 0, 0));
  EXPECT_EQ(graphs::BrightDown(QColor(0, 128, 0)), QColor(0, 64, 0));
}

TEST(Labels, KsWithTwoDecimals) {
  graphs::Separators s;
  EXPECT_EQ(graphs::KsText(0.0178f, s), "Ks=0.02");
  s.decimal = QLatin1Char(',');
  EXPECT_EQ(graphs::KsText(1.5f, s), "Ks=1,50");
}

// Labels are drawn from layouts kept between paints: the pixels and widths are those of
// drawText in the opaque mode, for the window's faces and others, wherever the label falls.
TEST(Labels, KeptLayoutsDrawWhatDrawTextDraws) {
  const auto reference = [](QPainter& p, int x, int y, const QString& text) {
    const QFontMetrics fm(p.font());
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(Qt::white);
    p.drawText(QRect(x, y, fm.horizontalAdvance(text), fm.height()),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
    p.setBackgroundMode(Qt::TransparentMode);
  };
  QFont unsmoothed(QStringLiteral("DejaVu Serif"));
  unsmoothed.setPixelSize(10);
  unsmoothed.setStyleStrategy(QFont::NoAntialias);
  QFont small(QStringLiteral("DejaVu Sans")), large = small;
  small.setPixelSize(8);
  large.setPixelSize(15);
  const QFont fonts[] = {WindowFont(), graphs::BoldFont(WindowFont()), unsmoothed, small, large};
  // The last with an accent above the background and a width just past a whole pixel.
  const QString texts[] = {QStringLiteral("R"), QStringLiteral("<12"), QStringLiteral("12:34:56"),
                           QStringLiteral("HbI[mM] StO2[%]"), QStringLiteral("Wj,g\u00C5")};
  for (const QFont& font : fonts)
    for (const QString& text : texts)
      for (int x = 0; x < 3; ++x) {
        QImage want(140, 30, QImage::Format_ARGB32_Premultiplied), got = want;
        want.fill(QColor(30, 140, 200));
        got.fill(QColor(30, 140, 200));
        int width = 0;
        {
          QPainter p(&want);
          p.translate(7, 3);
          p.setFont(font);
          p.setPen(graphs::kTeal);
          // Twice, as below: an accent above the background is drawn over itself.
          reference(p, x, 4, text);
          reference(p, x, 4, text);
          width = QFontMetrics(font).horizontalAdvance(text);
        }
        {
          QPainter p(&got);
          p.translate(7, 3);
          p.setFont(font);
          p.setPen(graphs::kTeal);
          graphs::TextOut(p, x, 4, text);
          graphs::TextOut(p, x, 4, text);  // the second from the kept layout
          EXPECT_EQ(graphs::TextWidth(p, text), width);
        }
        EXPECT_TRUE(got == want) << text.toStdString() << " in " << font.toString().toStdString()
                                 << " at " << x;
      }
}

// The axis titles in the bold face: visibly more ink than the same text in the regular one.
TEST(Labels, BoldTitlesAreBold) {
  const auto ink = [](const QFont& font) {
    QImage image(120, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    graphs::TextOut(p, 2, 2, QStringLiteral("HbI[mM] StO2[%]"));
    p.end();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += qGray(image.pixel(x, y)) < 128;
    return n;
  };
  const int regular = ink(WindowFont()), bold = ink(graphs::BoldFont(WindowFont()));
  EXPECT_GT(bold, regular * 5 / 4) << regular << " " << bold;
}

TEST(MainGraph, FourHorizontalLinesFollowTheOffset) {
  // Plot 196 high from row 20 to 216; the lines at quarters of the StO2 span (0.2 x 6 - 0.8
  // lies a hair above 0.4 in floating point, so its line is on row 117, not 118).
  const struct {
    int offset;
    std::vector<int> rows;
  } cases[] = {{0, {167, 117, 68}}, {10, {186, 137, 88, 39}}, {-10, {147, 98, 49}}};
  for (const auto& c : cases) {
    ResetProgramWithGraphs();
    VertOffset = c.offset;
    int height = 0;
    const QImage image = Render(Graph::kMain, false, nullptr, &height);
    EXPECT_EQ(height, 196);
    for (int row : c.rows) EXPECT_EQ(image.pixel(400, row), kSilverRgb) << c.offset << " " << row;
    EXPECT_NE(image.pixel(400, c.rows[0] + 1), kSilverRgb);
  }
}

TEST(MainGraph, TracesAtTheirHeightsAndClampedAtTheFrame) {
  const struct {
    float v;
    int amp;
    int row;  // the trace's upper pixel row
  } cases[] = {
      {0.1f, 2, 118},   // 20 + (0.3 - 0.1) * 196 / 0.4
      {0.0f, 2, 167},   // zero a quarter above the bottom
      {0.05f, 3, 118},  // "x2"
      {5.0f, 2, 20},    // above: on the top edge
      {-5.0f, 2, 216},  // below: on the bottom edge
      {std::nanf(""), 2, 216},
  };
  for (const auto& c : cases) {
    Flat(2000, c.v);
    Controls.AmpComboBox = c.amp;
    Controls.Region1Data4CheckBox.checked = false;  // OXHb alone
    const QImage image = Render(Graph::kMain);
    // Channel 2 is drawn over channel 1 in the darkened colour.
    const QRgb dark = qRgb(127, 0, 0);
    EXPECT_EQ(image.pixel(500, c.row), dark) << c.v;
    EXPECT_NE(image.pixel(500, c.row - 2), dark) << c.v;
  }
}

TEST(MainGraph, GridColumnsMarksAndCursor) {
  Flat(5000, std::nanf(""));
  DataBuf[300].block[0].flag |= kFlagReset;
  StartMark[2][0] = 500;
  EndMark[2][0] = 650;
  CursorIndex = 400;
  const QImage image = Render(Graph::kMain);
  // A grid line every 10 s: every 100 records, none on the left edge.
  for (int x : {120, 220, 820}) EXPECT_EQ(image.pixel(x, 150), kSilverRgb) << x;
  EXPECT_NE(image.pixel(121, 150), kSilverRgb);
  EXPECT_EQ(image.pixel(320, 150), qRgb(128, 0, 0));
  EXPECT_EQ(image.pixel(420, 150), qRgb(0, 255, 0));
  EXPECT_EQ(image.pixel(520, 150), qRgb(0, 128, 128));
  EXPECT_EQ(image.pixel(670, 150), qRgb(0, 128, 128));
  // At two records per column the cursor is not drawn; the marks move to half the columns.
  SetView(2, 0);
  CursorIndex = 400;
  const QImage zoomed = Render(Graph::kMain);
  EXPECT_NE(zoomed.pixel(420, 150), qRgb(0, 255, 0));
  EXPECT_EQ(zoomed.pixel(170, 150), qRgb(128, 0, 0));
  EXPECT_EQ(zoomed.pixel(270, 150), qRgb(0, 128, 128));
}

TEST(MainGraph, NoChannelNoTrace) {
  Flat(2000, 0.1f);
  for (auto& b : Controls.ChCheckBoxes) b.checked = false;
  DataBuf[300].block[0].flag |= kFlagReset;
  const QImage image = Render(Graph::kMain);
  EXPECT_EQ(image.pixel(500, 118), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(320, 150), kSilverRgb);  // the time grid stays, no reset mark over it
}

TEST(StripGraph, ScalesClampingAndCursorReadout) {
  // Plot from row 20, 66 high: StO2 0.9 on the top edge, -0.1 below the bottom edge.
  FillRecording(
      2000, 2, [](int, int, int s) { return s == kStO235 ? (0.9f) : 0.1f; },
      [](int, int) { return 0.0f; });
  SetView(1, 0);
  const QImage image = Render(Graph::kStrip);
  EXPECT_EQ(image.pixel(500, 20), qRgb(128, 0, 128));
  EXPECT_EQ(image.pixel(500, 53), qRgb(255, 0, 0));  // 20 + floor(0.2 * 66 / 0.4)

  DataBuf[1235].block[0].val[kOxHb35] = 0.1234f;
  DataBuf[1235].block[0].val[kStO235] = 0.655f;
  SetView(1, 1000);
  CursorIndex = 1235;
  graphs::Readout r;
  Render(Graph::kStrip, false, &r);
  EXPECT_TRUE(r.visible);
  EXPECT_EQ(r.caption, "10:02:03.50");
  EXPECT_EQ(r.texts[0], " 0.1234[mM]");
  EXPECT_EQ(r.texts[3], " 65.5[%]");
  EXPECT_EQ(r.shown, (std::array<bool, 6>{true, false, false, true, false, false}));
  CursorIndex = 1230;  // a whole second: no hundredths
  Render(Graph::kStrip, false, &r);
  EXPECT_EQ(r.caption, "10:02:03");
  DataBuf[1230].block[0].flag |= kFlagError1;
  Render(Graph::kStrip, false, &r);
  EXPECT_EQ(r.texts[0], "*****[mM]");
  EXPECT_EQ(r.texts[3], "*****[%]");
  EXPECT_EQ(r.texts[4], " 0.1000[mM]");
  // The cursor on the first column, or zoomed out: no read-out.
  for (auto [spp, cursor] : {std::pair{1, 1000}, std::pair{2, 1235}}) {
    SetView(spp, 1000);
    CursorIndex = cursor;
    Render(Graph::kStrip, false, &r);
    EXPECT_FALSE(r.visible);
  }
  IsProcFile = true;
  CursorIndex = 1235;
  SetView(1, 1000);
  const QImage blank = Render(Graph::kStrip, false, &r);
  EXPECT_FALSE(r.visible);
  EXPECT_EQ(blank.pixel(500, 20), qRgb(255, 255, 255));
}

// After ZIZI: Ks of the selected channel centred over the plot, OXHb and DXHb in the
// original-data colour, and the read-out of the two components.
TEST(StripGraph, ZiziKsAndComponents) {
  FillRecording(
      2000, 2, [](int, int, int s) { return s == kStO235 ? 0.5f : 0.05f * (s + 1); },
      [](int, int) { return 0.0f; });
  SetView(1, 1000);
  CursorIndex = 1235;
  const QImage before = Render(Graph::kStrip);
  ZiziApplied = true;
  SelCh = 1;
  ZiziKs[1] = 0.0178f;
  DataBuf[1235].block[1].val[kOxHbCF] = 0.1111f;
  DataBuf[1235].block[1].val[kDxHbCF] = -0.0222f;
  DataBuf[1235].block[1].val[kOxHbCS] = 0.0333f;
  DataBuf[1235].block[1].val[kDxHbCS] = -0.0444f;
  graphs::Readout r;
  const QImage after = Render(Graph::kStrip, false, &r);
  EXPECT_EQ(r.texts[0], " 0.1111[mM]");
  EXPECT_EQ(r.texts[1], "-0.0222[mM]");
  EXPECT_EQ(r.texts[2], "");
  EXPECT_EQ(r.texts[4], " 0.0333[mM]");
  EXPECT_EQ(r.texts[5], "-0.0444[mM]");
  // "Ks=0.017800" in the band over the plot's middle, which is blank without ZIZI.
  int ink_before = 0, ink_after = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 400; x < 500; ++x) {
      ink_before += before.pixel(x, y) != qRgb(255, 255, 255);
      ink_after += after.pixel(x, y) != qRgb(255, 255, 255);
    }
  EXPECT_EQ(ink_before, 0);
  EXPECT_GT(ink_after, 20);
  // OXHb (0.05) drawn in the original-data colour: 20 + floor((0.3 - 0.05) * 66 / 0.4) = 61.
  EXPECT_EQ(after.pixel(600, 61), graphs::kOlive.rgb());
  EXPECT_EQ(before.pixel(600, 61), qRgb(255, 0, 0));
}

TEST(AccelGraph, OneGOnItsLineAndBeyondTheEdgeUnclamped) {
  Flat(2000, 0.0f, 1.0f);  // all three axes at +1 G: Acc. Z drawn last
  const QImage image = Render(Graph::kAccel);
  // h = 82, mid = 51: +1 G at 51 - 20.5, the +1 G line at row 30.
  EXPECT_EQ(image.pixel(500, 30), qRgb(0, 128, 0));
  Flat(2000, 0.0f, -3.0f);
  const QImage below = Render(Graph::kAccel);
  for (int y = 10; y < below.height(); ++y) EXPECT_NE(below.pixel(500, y), qRgb(0, 128, 0)) << y;
}

// Counts what a paint asks of the paint engine, drawing nothing.
class CountingEngine : public QPaintEngine {
 public:
  CountingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  void drawRects(const QRect*, int n) override { primitives += n; }
  void drawRects(const QRectF*, int n) override { primitives += n; }
  void drawLines(const QLine*, int n) override { primitives += n; }
  void drawLines(const QLineF*, int n) override { primitives += n; }
  void drawPoints(const QPointF*, int n) override { primitives += n; }
  void drawPoints(const QPoint*, int n) override { primitives += n; }
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override { ++primitives; }
  void drawPolygon(const QPoint*, int, PolygonDrawMode) override { ++primitives; }
  void drawPath(const QPainterPath&) override { ++primitives; }
  void drawTextItem(const QPointF&, const QTextItem&) override { ++primitives; }
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { ++primitives; }
  void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
    ++primitives;
  }
  Type type() const override { return QPaintEngine::User; }
  long primitives = 0;
};

class CountingDevice : public QPaintDevice {
 public:
  explicit CountingDevice(QSize size) : size_(size) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  long Primitives() const { return engine_.primitives; }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth:
        return size_.width();
      case PdmHeight:
        return size_.height();
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDepth:
        return 32;
      case PdmWidthMM:
        return size_.width() * 254 / 960;
      case PdmHeightMM:
        return size_.height() * 254 / 960;
      case PdmNumColors:
        return 0x7fffffff;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return static_cast<int>(devicePixelRatioFScale());
      default:
        return 0;
    }
  }

 private:
  QSize size_;
  mutable CountingEngine engine_;
};

long PaintPrimitives(Graph g) {
  CountingDevice device(SizeOf(g));
  QPainter p(&device);
  p.setFont(WindowFont());
  const auto colors = graphs::DesignSeriesColors();
  if (g == Graph::kMain)
    graphs::PaintMainGraph(p, graphs::MainGraphView{SizeOf(g), colors, graphs::kOlive, {}, false});
  if (g == Graph::kStrip)
    graphs::PaintStripGraph(p,
                            graphs::StripGraphView{SizeOf(g), colors, graphs::kOlive, {}, false});
  if (g == Graph::kAccel) {
    graphs::AccelGraphView v;
    v.size = SizeOf(g);
    graphs::PaintAccelGraph(p, v);
  }
  p.end();
  return device.Primitives();
}

// The longest period a wearable header takes (2147483647 ms), zoomed far out: hundreds of
// grid times fall into every pixel column. Each column still costs at most one grid line and
// its two labels (a background and a text each) more than at an everyday period.
TEST(TimeGrid, PaintWorkStaysBoundedByThePixelsWhateverThePeriod) {
  for (Graph g : {Graph::kMain, Graph::kStrip, Graph::kAccel}) {
    SCOPED_TRACE(static_cast<int>(g));
    Flat(20000, 0.1f);
    SetView(23, 0);
    const long everyday = PaintPrimitives(g);
    SampleTime = 2147483647;
    SetView(23, 0);
    ASSERT_EQ(TimeGrid, 86400);
    EXPECT_LE(PaintPrimitives(g), everyday + 5 * DispWidth);
  }
  // Without labels the picture is exactly that of every grid line drawn.
  EXPECT_EQ(DifferingPixels(Render(Graph::kAccel), Render(Graph::kAccel, true)), 0);
  const QImage accel = Render(Graph::kAccel);
  int grid_columns = 0;
  for (int x = 21; x < 20 + DispWidth; ++x)
    grid_columns += accel.pixel(x, 30) == kSilverRgb ? 1 : 0;
  EXPECT_GT(grid_columns, DispWidth / 2);  // nearly every column is a grid line
}

}  // namespace
}  // namespace lumetra::graphtest
