#include "graphs/time_axis.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "graphs/trace.h"
#include "store/store.h"
#include "store/view_state.h"

namespace lumetra::graphs {

std::int32_t Axis::VisibleEnd() const {
  const std::int64_t end = view_start + Span();
  return static_cast<std::int32_t>(std::min<std::int64_t>(end, data_count));
}

Axis CurrentAxis(int top, int bottom) {
  Axis a;
  a.disp_width = DispWidth;
  a.right = a.left + DispWidth;
  a.top = top;
  a.bottom = bottom;
  a.view_start = ViewStart();
  a.spp = std::max(1, SamplesPerPixel);
  a.data_count = DataCount;
  a.sample_time = SampleTime;
  a.time_grid = TimeGrid;
  a.cursor = CursorIndex;
  a.start_time = StartTime;
  return a;
}

QString ClockLabel(double start_time, std::int64_t seconds, const Separators& s) {
  // The time of day to the millisecond, as the recording's start labels round it.
  const double frac = start_time - std::floor(start_time);
  const std::int64_t start_ms = std::isfinite(frac) ? std::llround(frac * 86400000.0) : 0;
  const std::int64_t day_seconds = ((start_ms / 1000 + seconds) % 86400 + 86400) % 86400;
  return FormatHms(day_seconds, s);
}

void DrawTimeGrid(QPainter& p, const Axis& a, bool elapsed_labels, bool clock_labels,
                  const Separators& s) {
  if (a.data_count <= 0 || a.time_grid <= 0 || a.sample_time <= 0) return;
  p.setPen(QPen(kSilver, 1));
  const std::int64_t step = static_cast<std::int64_t>(a.time_grid) * 1000;
  const std::int64_t start = static_cast<std::int64_t>(a.view_start) * a.sample_time;
  const std::int64_t per_column = static_cast<std::int64_t>(a.sample_time) * a.spp;
  const int th = TextHeight(p) + 1;
  for (std::int64_t t = (start / step + 1) * step;; t += step) {
    const std::int64_t x64 = a.left + (t - start) / per_column;
    if (x64 >= a.right) break;
    const int x = static_cast<int>(x64);
    // Lines closer than a column (a long sampling period far zoomed out) share it: the column
    // is drawn once, for its last grid time, whose labels are the ones left on top. The work
    // stays one line per column, however many grid times the view spans.
    if (step < per_column && !a.exhaustive) {
      const std::int64_t next_column = start + (x64 - a.left + 1) * per_column;
      t += (next_column - 1 - t) / step * step;
    }
    p.setPen(QPen(kSilver, 1));
    Line(p, x, a.top, x, a.bottom);
    p.setPen(kDarkGrey);
    if (elapsed_labels) {
      const QString text = FormatHms(t / 1000, s);
      const int hw = TextWidth(p, text) / 2;
      if (a.left + hw < x && x < a.right - hw) TextOut(p, x - hw, a.bottom - th, text);
    }
    if (clock_labels) {
      const QString text = ClockLabel(a.start_time, t / 1000, s);
      const int hw = TextWidth(p, text) / 2;
      if (a.left + hw < x && x < a.right - hw) TextOut(p, x - hw, a.top + 1, text);
    }
  }
}

namespace {

void MarkAt(QPainter& p, const Axis& a, int x, const QString* label) {
  Line(p, x, a.top, x, a.bottom);
  if (label) TextOut(p, x - TextWidth(p, *label) / 2, a.bottom + 3, *label);
}

}  // namespace

void DrawResetMarks(QPainter& p, const Axis& a, bool labels) {
  if (a.data_count <= 0) return;
  p.setPen(QPen(kMaroon, 1));
  const QString r = QStringLiteral("R");
  const QString* label = labels ? &r : nullptr;
  // Marks j = 1 .. Span - 2 of the view: never the first record nor the last position.
  const std::int64_t first = static_cast<std::int64_t>(a.view_start) + 1;
  const std::int64_t end =
      std::min<std::int64_t>(static_cast<std::int64_t>(a.view_start) + a.Span() - 1, a.data_count);
  if (a.exhaustive) {
    for (std::int64_t i = first; i < end; ++i)
      if (ReadBlock(0)[i].flag & kFlagReset) MarkAt(p, a, a.Column(i), label);
    return;
  }
  // Marks of one column draw the same pixels again: one per column is the same picture. The
  // lines (inside the plot) and the labels (under it) never overlap: lines first.
  const std::vector<std::int32_t>& marks = TraceCache::Instance().ResetMarks();
  std::vector<int> xs;
  auto it = std::lower_bound(marks.begin(), marks.end(), first);
  while (it != marks.end() && *it < end) {
    const int x = a.Column(*it);
    xs.push_back(x);
    const std::int64_t next_column =
        a.view_start + static_cast<std::int64_t>(x - a.left + 1) * a.spp;
    it = std::lower_bound(it + 1, marks.end(), next_column);
  }
  RectFiller lines(p, kMaroon);
  for (int x : xs) lines.Fill(x, a.top, 1, a.bottom - a.top + 1);  // the pixels of Line()
  if (label)
    for (int x : xs) TextOut(p, x - TextWidth(p, *label) / 2, a.bottom + 3, *label);
}

void DrawCursor(QPainter& p, const Axis& a) {
  if (a.data_count <= 0 || !a.CursorShown()) return;
  p.setPen(QPen(kLime, 1));
  const int x = a.left + (a.cursor - a.view_start);
  Line(p, x, a.top, x, a.bottom);
}

namespace {

struct EventMark {
  int x;
  int label;  // k for "k>", kEvents + k for "<k"
};

void CollectEvents(const Axis& a, const std::int32_t (&table)[kEvents][kMarkSlots], int label_base,
                   std::vector<EventMark>& out) {
  const std::int64_t last = a.Span() - 1;
  for (int k = 0; k < kEvents; ++k) {
    for (int n = 0; n < kMarkSlots; ++n) {
      const std::int32_t e = table[k][n];
      if (e < 0) break;
      const std::int64_t d = static_cast<std::int64_t>(e) - a.view_start;
      if (d < 1) continue;
      if (d > last) break;
      out.push_back({a.left + static_cast<int>(d / a.spp), label_base + k});
    }
  }
}

QString EventLabel(int label) {
  return label < kEvents ? QStringLiteral("%1>").arg(label)
                         : QStringLiteral("<%1").arg(label - kEvents);
}

}  // namespace

void DrawEventMarks(QPainter& p, const Axis& a, bool labels) {
  if (a.data_count <= 0) return;
  p.setPen(QPen(kTeal, 1));
  std::vector<EventMark> marks;
  CollectEvents(a, StartMark, 0, marks);
  CollectEvents(a, EndMark, kEvents, marks);
  if (a.exhaustive) {
    for (const EventMark& m : marks) {
      const QString text = EventLabel(m.label);
      MarkAt(p, a, m.x, labels ? &text : nullptr);
    }
    return;
  }
  // Zoomed out, many marks share a column. The lines (inside the plot) and the labels (under
  // it) never overlap, and each is opaque: drawing one again at the same place covers every
  // pixel of the earlier drawing with the same value. So each column's line is drawn once, and
  // of the labels with the same text and column only the last, in the order they come.
  const int columns = a.right + 2;
  std::vector<bool> line_done(static_cast<std::size_t>(columns));
  RectFiller lines(p, kTeal);
  for (const EventMark& m : marks) {
    if (m.x < 0 || m.x >= columns || line_done[static_cast<std::size_t>(m.x)]) continue;
    line_done[static_cast<std::size_t>(m.x)] = true;
    lines.Fill(m.x, a.top, 1, a.bottom - a.top + 1);  // the pixels of Line()
  }
  if (!labels) return;
  std::vector<bool> later(static_cast<std::size_t>(columns) * 2 * kEvents);
  std::vector<const EventMark*> drawn;
  for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
    if (it->x < 0 || it->x >= columns) continue;
    const std::size_t key = static_cast<std::size_t>(it->x) * 2 * kEvents + it->label;
    if (later[key]) continue;
    later[key] = true;
    drawn.push_back(&*it);
  }
  QString texts[2 * kEvents];
  for (int l = 0; l < 2 * kEvents; ++l) texts[l] = EventLabel(l);
  for (auto it = drawn.rbegin(); it != drawn.rend(); ++it) {
    const QString& text = texts[(*it)->label];
    TextOut(p, (*it)->x - TextWidth(p, text) / 2, a.bottom + 3, text);
  }
}

}  // namespace lumetra::graphs
