/*
 * Paints the main graph: a silver grid with StO2 and Hb labels whose scales follow VertOffset and
 * the amplitude item, a frame and bold titles, then the time grid and one trace per ticked series.
 * In comparison mode there is one trace per ticked channel, with the selected channel in full
 * colour and the others halved; otherwise there is one trace from the added block. Returns the
 * plot height.
 */
#include "graphs/main_graph.h"

#include <QFont>
#include <QPainter>
#include <cmath>

#include "graphs/time_axis.h"
#include "graphs/trace.h"
#include "processing/signals.h"
#include "store/controls.h"
#include "store/view_state.h"

namespace lumetra::graphs {

namespace {

// Indexed by the clamped amplitude item; the number of decimals is always the width minus 2.
constexpr int kAmpWidths[] = {3, 3, 3, 4, 5, 6, 7};

struct Scales {
  double sto2_lower, sto2_upper, hb_lower, hb_upper;
};

Scales MainScales(int vert_offset, double f) {
  const double o = vert_offset / 100.0;
  return {0.8 * o, 0.8 * o + 0.8, (0.4 * o - 0.1) * f, (0.4 * o + 0.3) * f};
}

void HorizontalGrid(QPainter& p, const Axis& a, const Scales& sc, int plot_height, double f,
                    int amp, const Separators& s) {
  p.setPen(QPen(kSilver, 1));
  // At VertOffset 0, k0 is 5, giving lines at StO2 20, 40, 60 and 80 % and Hb 0, 0.1f, 0.2f and
  // 0.3f mM.
  const int k0 = static_cast<int>(std::floor((VertOffset + 100) / 25.0 + 1));
  const int w = AmpLabelWidth(amp);
  const int th = TextHeight(p) + 1;
  for (int k = k0; k <= k0 + 3; ++k) {
    const double st = 0.2 * k - 0.8;
    const int y = static_cast<int>(std::floor(a.bottom - plot_height * (st - sc.sto2_lower) /
                                                             (sc.sto2_upper - sc.sto2_lower)));
    p.setPen(QPen(kSilver, 1));
    Line(p, a.left, y, a.right, y);
    // Labels within 20 px of the top are skipped so they do not run into the axis titles.
    if (y - a.top > 20) {
      p.setPen(kDarkGrey);
      TextOut(p, a.left + 5, y - th, QString::number(20 * k - 80));
      // Item 6 gives f = 0.0625 and width 7 with 5 decimals, so 0.1f prints as 0.00625.
      const QString hb = FormatFixed((0.1 * k - 0.5) * f, w, w - 2, s);
      TextOut(p, a.right - TextWidth(p, hb) - 5, y - th, hb);
    }
  }
}

}  // namespace

// Item 2 gives 1, item 0 gives 4, and each later item halves the range.
double AmpFactor(int amp_index) { return std::pow(2.0, 2 - amp_index); }

int AmpLabelWidth(int amp_index) { return kAmpWidths[std::clamp(amp_index, 0, kAmpItemCount - 1)]; }

std::array<QColor, kSeries> DesignSeriesColors() {
  const QColor red(255, 0, 0), blue(0, 0, 255), green(0, 128, 0), purple(128, 0, 128);
  const QColor fuchsia(255, 0, 255), aqua(0, 255, 255);
  return {red, blue, green, purple, fuchsia, aqua, red, blue, fuchsia, aqua};
}

QColor BrightDown(const QColor& c) {
  // The mask clears the bit each component receives from its neighbour: 0xFFFFFF becomes 0x7F7F7F.
  const QRgb rgb = (c.rgb() & 0xFFFFFF) >> 1 & 0x7F7F7F;
  return QColor::fromRgb(rgb);
}

void AxisTitles(QPainter& p, const Axis& a) {
  const QFont regular = p.font();
  p.setFont(BoldFont(regular));
  p.setPen(kBlack);
  const QString hb = QStringLiteral("HbI[mM]"), st = QStringLiteral("StO2[%]");
  const int th = TextHeight(p) + 1;
  TextOut(p, a.right - TextWidth(p, hb), a.top - th, hb);
  TextOut(p, a.left, a.top - th, st);
  p.setFont(regular);
}

int PaintMainGraph(QPainter& p, const MainGraphView& view) {
  GetSettings();
  int channels = 0;
  for (int c = 0; c < ChCount && c < kChannels; ++c) channels += ChOn[c] ? 1 : 0;

  const int amp = std::clamp(Controls.AmpComboBox, 0, kAmpItemCount - 1);
  const double f = AmpFactor(amp);
  const Scales sc = MainScales(VertOffset, f);
  const int plot_height = view.size.height() - 40;
  Axis a = CurrentAxis(20, 20 + plot_height);
  a.exhaustive = view.exhaustive;

  p.setPen(kDarkGrey);
  HorizontalGrid(p, a, sc, plot_height, f, amp, view.separators);
  p.setPen(QPen(kDarkGrey, 1));
  const QPointF frame[] = {{a.left + 0.5, a.top + 0.5},
                           {a.left + 0.5, a.bottom + 0.5},
                           {a.right + 0.5, a.bottom + 0.5},
                           {a.right + 0.5, a.top + 0.5},
                           {a.left + 0.5, a.top + 0.5}};
  p.drawPolyline(frame, 5);
  AxisTitles(p, a);
  p.setPen(kDarkGrey);
  if (DataCount <= 0) return plot_height;

  DrawTimeGrid(p, a, true, true, view.separators);
  // With no ticked channel, only the grid and frame remain.
  if (channels == 0) return plot_height;

  YMap hb{YMap::kHbClamped, sc.hb_lower, sc.hb_upper, a.top, a.bottom, plot_height, 0};
  YMap st{YMap::kStO2Clamped, sc.sto2_lower, sc.sto2_upper, a.top, a.bottom, plot_height, 0};
  const bool comparison = Controls.DispMode1RadioButton.checked;
  const bool normal = Controls.Mode1RadioButton.checked;
  std::vector<TraceJob> jobs;
  for (int s = 0; s < kSeries; ++s) {
    if (!SeriesOn[s]) continue;
    const YMap& map = s == kStO235 ? st : hb;
    // After ZIZI, series 0 and 1 are drawn only for SelCh, in origin_color.
    const bool origin = ZiziApplied && s <= 1;
    if (comparison) {
      for (int c = 0; c < ChCount && c < kChannels; ++c) {
        if (!ChOn[c] || (origin && c != SelCh)) continue;
        const QColor color = origin       ? view.origin_color
                             : c == SelCh ? view.series_colors[s]
                                          : BrightDown(view.series_colors[s]);
        jobs.push_back({SeriesField(normal ? kSmoothBlock(c) : kDiffBlock(c), s), color, map});
      }
    } else {
      // Average mode draws one trace per ticked series from the added smooth or differential
      // block.
      jobs.push_back({SeriesField(normal ? kSmoothAddBlock : kDiffAddBlock, s),
                      origin ? view.origin_color : view.series_colors[s], map});
    }
  }
  DrawTraces(p, a, jobs);
  DrawResetMarks(p, a, true);
  DrawCursor(p, a);
  DrawEventMarks(p, a, true);
  return plot_height;
}

}  // namespace lumetra::graphs
