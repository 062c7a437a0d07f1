/*
 * Paints the selected channel's strip graph: a frame and grid, titles, fixed scale labels, the
 * time grid, the enabled series, and reset and event marks. The cursor read-out is filled only
 * while the cursor is drawn. A result file gets nothing painted and an empty read-out. ZiziApplied
 * adds the Ks title and switches which fields the traces colour and the read-out use.
 */
#include "graphs/strip_graph.h"

#include <QFont>
#include <QPainter>
#include <cstdio>

#include "graphs/time_axis.h"
#include "graphs/trace.h"
#include "processing/signals.h"
#include "store/controls.h"
#include "store/view_state.h"

namespace lumetra::graphs {

namespace {

// The number is formatted with C formatting, which always writes a dot, and each dot is then
// swapped for the locale's decimal separator.
QString Printf(const char* format, double v, const Separators& s) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  QString t = QString::fromLatin1(buf);
  t.replace(QLatin1Char('.'), s.decimal);
  return t;
}

QString Mm(float v, const Separators& s) { return Printf("%7.4f[mM]", v, s); }

void Titles(QPainter& p, const Axis& a, const Separators& s) {
  AxisTitles(p, a);
  if (ZiziApplied) {
    const int c = std::clamp(SelCh, 0, kChannels - 1);
    const QString ks = KsText(ZiziKs[c], s);
    const int kth = TextHeight(p) + 1;
    // The Ks text is centred over the plot, one text line above its top.
    TextOut(p, (a.left + a.right - TextWidth(p, ks)) / 2, a.top - kth, ks);
  }
}

void ScaleLabels(QPainter& p, const Axis& a, int h, double f, int amp, const Separators& s) {
  p.setPen(kDarkGrey);
  const int w = AmpLabelWidth(amp);
  // On the Hb range −0.1f to 0.3f given to `hb`, the quarter, half and three-quarter lines fall at
  // 0.2f, 0.1f and 0. The left-hand 60, 40 and 20 are the same lines on the 0 to 0.8 range given
  // to `st`, read as percent.
  const QString right[] = {FormatFixed(0.2 * f, w, w - 2, s), FormatFixed(0.1 * f, w, w - 2, s),
                           QStringLiteral("0") + s.decimal + QStringLiteral("0")};
  const QString left[] = {QStringLiteral("60"), QStringLiteral("40"), QStringLiteral("20")};
  const int th = TextHeight(p) + 1;
  const int ys[] = {h / 4 + a.top - th, h / 2 + a.top - th, a.bottom - h / 4 - th};
  for (int i = 0; i < 3; ++i) {
    TextOut(p, a.right - (TextWidth(p, right[i]) + 5), ys[i], right[i]);
    TextOut(p, a.left + 5, ys[i], left[i]);
  }
}

}  // namespace

QString KsText(float ks, const Separators& s) { return Printf("Ks=%.2f", ks, s); }

Readout CursorReadout(const Separators& s) {
  Readout r;
  r.visible = true;
  const std::int64_t ms = static_cast<std::int64_t>(CursorIndex) * SampleTime;
  // For example, index 1234 at a SampleTime of 100 gives 123400 ms: the clock shows 123 s with
  // ".40" added, and no suffix when the hundredths are zero.
  const int cs = static_cast<int>(ms % 1000 / 10);
  r.caption = ClockLabel(StartTime, ms / 1000, s);
  if (cs != 0) r.caption += QStringLiteral(".%1").arg(cs, 2, 10, QLatin1Char('0'));

  // CursorIndex is used unchecked, so it must be inside the data.
  const CH_DATA_TYPE& b = ReadBlock(std::clamp(SelCh, 0, kChannels - 1))[CursorIndex];
  const QString stars_mm = QStringLiteral("*****[mM]");
  // Error1 stars the first four labels and Error2 stars the last two.
  if (b.flag & kFlagError1) {
    r.texts[0] = r.texts[1] = r.texts[2] = stars_mm;
    r.texts[3] = QStringLiteral("*****[%]");
  } else {
    r.texts[0] = Mm(b.val[ZiziApplied ? kOxHbCF : kOxHb35], s);
    r.texts[1] = Mm(b.val[ZiziApplied ? kDxHbCF : kDxHb35], s);
    r.texts[2] = ZiziApplied ? QString() : Mm(b.val[kToHb35], s);
    // StO2 is stored as a fraction, so it is multiplied by 100 for the percent label.
    r.texts[3] = Printf("%5.1f[%%]", b.val[kStO235] * 100.0, s);
  }
  if (b.flag & kFlagError2) {
    r.texts[4] = r.texts[5] = stars_mm;
  } else {
    r.texts[4] = Mm(b.val[ZiziApplied ? kOxHbCS : kOxHb4], s);
    r.texts[5] = Mm(b.val[ZiziApplied ? kDxHbCS : kDxHb4], s);
  }
  const CONTROLS_TYPE& w = Controls;
  const bool r1 = w.Region1CheckBox.checked;
  r.shown[0] = r1 && w.Region1Data1CheckBox.checked;
  r.shown[1] = r1 && w.Region1Data2CheckBox.checked;
  r.shown[2] = r1 && w.Region1Data3CheckBox.checked;
  r.shown[3] = r1 && w.Region1Data4CheckBox.checked;
  // Region 2's labels also require its checkbox to be visible.
  const bool r2 = w.Region2CheckBox.visible && w.Region2CheckBox.checked;
  r.shown[4] = r2 && w.Region2Data1CheckBox.checked;
  r.shown[5] = r2 && w.Region2Data2CheckBox.checked;
  return r;
}

Readout PaintStripGraph(QPainter& p, const StripGraphView& view) {
  if (IsProcFile) return {};
  GetSettings();
  const int amp = std::clamp(Controls.AmpComboBox, 0, kAmpItemCount - 1);
  const double f = AmpFactor(amp);
  // The plot starts 20 pixels down and leaves 10 below it.
  const int h = view.size.height() - 30;
  Axis a = CurrentAxis(20, 20 + h);
  a.exhaustive = view.exhaustive;

  for (int i = 0; i <= 4; ++i) {
    const int y = h * i / 4 + a.top;
    p.setPen(QPen(i == 0 || i == 4 ? kDarkGrey : kSilver, 1));
    Line(p, a.left, y, a.right, y);
  }
  p.setPen(QPen(kDarkGrey, 1));
  Line(p, a.left, a.top, a.left, a.bottom);
  Line(p, a.right, a.top, a.right, a.bottom);
  Titles(p, a, view.separators);
  ScaleLabels(p, a, h, f, amp, view.separators);
  // Without data, only the frame, titles and scale labels are drawn.
  if (DataCount <= 0) return {};

  DrawTimeGrid(p, a, true, false, view.separators);
  const YMap hb{YMap::kHbClamped, -0.1 * f, 0.3 * f, a.top, a.bottom, h, 0};
  const YMap st{YMap::kStripStO2, 0, 0.8, a.top, a.bottom, h, 0};
  const int ch = std::clamp(SelCh, 0, kChannels - 1);
  std::vector<TraceJob> jobs;
  for (int s = 0; s < kSeries; ++s) {
    if (!SeriesOn[s]) continue;
    const QColor color = ZiziApplied && s <= 1 ? view.origin_color : view.series_colors[s];
    // Only the StO2 series uses the 0 to 0.8 map; every other series uses the Hb map.
    jobs.push_back({SeriesField(kRawBlock(ch), s), color, s == kStO235 ? st : hb});
  }
  DrawTraces(p, a, jobs);
  DrawResetMarks(p, a, false);
  Readout r;
  // The read-out stays empty when the cursor is off screen or past the last record.
  if (a.CursorShown() && a.cursor < DataCount) {
    DrawCursor(p, a);
    r = CursorReadout(view.separators);
  }
  DrawEventMarks(p, a, false);
  return r;
}

}  // namespace lumetra::graphs
