// The navigation rules as tables of state changes: drags on the main graph, the zoom limits,
// the scroll bar's repaint rule, resizing, the cursor click and Initialize.
#include "graphs_fixtures.h"

namespace lumetra::graphtest {
using namespace graphs;

namespace {

// A recording of `count` flat records with the view as Open leaves it.
void Loaded(int count) {
  FillRecording(
      count, 1, [](int, int, int) { return 0.0f; }, [](int, int) { return 0.0f; });
  SetView(1, 0);
  PlotHeight = 200;
}

struct Move {
  const char* what;
  MouseButton button;
  int dx, dy;
  int spp, pos, offset;  // before the drag
  int want_pos, want_offset, want_spp;
  unsigned want_repaint;
};

TEST(Navigation, DragsOnTheMainGraph) {
  const Move moves[] = {
      {"5 px both ways is no drag", kLeftButton, 5, -5, 1, 100, 0, 100, 0, 1, 0},
      {"left drag right shows earlier records", kLeftButton, 10, 0, 3, 100, 0, 70, 0, 3,
       kAllGraphs},
      {"left drag stops at record 0", kLeftButton, 10, 0, 3, 20, 0, 0, 0, 3, kAllGraphs},
      {"left drag left stops at the maximum", kLeftButton, -900, 0, 24, 5000, 0, 19144, 0, 24,
       kAllGraphs},
      {"vertical drag: 30 px of 200 is 15", kLeftButton, 0, 30, 1, 0, 0, 0, 15, 1, kMainGraph},
      {"a tie is vertical", kLeftButton, 8, 8, 1, 0, 0, 0, 4, 1, kMainGraph},
      {"offset stops at 100", kLeftButton, 0, 900, 1, 0, 10, 0, 100, 1, kMainGraph},
      {"and at -100", kLeftButton, 0, -900, 1, 0, 0, 0, -100, 1, kMainGraph},
      {"middle drag left 120 px zooms out by 2", kMiddleButton, -120, 0, 1, 0, 0, 0, 0, 3,
       kAllGraphs},
      {"49 px is no zoom step", kMiddleButton, -49, 0, 1, 0, 0, 0, 0, 1, 0},
      {"zoom stops at MaxSamplesPerPixel", kMiddleButton, -5000, 0, 1, 0, 0, 0, 0, 24, kAllGraphs},
      {"zoom in stops at 1", kMiddleButton, 500, 0, 3, 0, 0, 0, 0, 1, kAllGraphs},
      {"a vertical middle drag does nothing", kMiddleButton, 0, 80, 2, 0, 0, 0, 0, 2, 0},
  };
  for (const Move& m : moves) {
    Loaded(20000);
    SamplesPerPixel = m.spp;
    ScrollState.position = m.pos;
    VertOffset = m.offset;
    LastScrollPos = -1;
    ScriptedUi ui;
    PaintBox1MouseDown(m.button, 300, 100);
    PaintBox1MouseMove(m.button, 300 + m.dx, 100 + m.dy, ui);
    EXPECT_EQ(ScrollState.position, m.want_pos) << m.what;
    EXPECT_EQ(VertOffset, m.want_offset) << m.what;
    EXPECT_EQ(SamplesPerPixel, m.want_spp) << m.what;
    EXPECT_EQ(ui.repainted, m.want_repaint) << m.what;
    if (m.want_spp != m.spp) {
      EXPECT_EQ(TimeGrid, CalcTimeGrid()) << m.what;
    }
  }
}

TEST(Navigation, DragAxisStaysFixedAndNeedsItsButton) {
  Loaded(20000);
  ScriptedUi ui;
  PaintBox1MouseDown(kLeftButton, 300, 100);
  PaintBox1MouseMove(kLeftButton, 300, 110, ui);  // vertical
  PaintBox1MouseMove(kLeftButton, 400, 110, ui);  // still vertical: no scroll
  EXPECT_EQ(ScrollState.position, 0);
  EXPECT_EQ(VertOffset, 5);
  PaintBox1MouseUp();
  PaintBox1MouseMove(kLeftButton, 300, 200, ui);  // no button-down since the release
  EXPECT_EQ(VertOffset, 5);
  // A right button starts nothing.
  PaintBox1MouseDown(kRightButton, 0, 0);
  PaintBox1MouseMove(kRightButton, 100, 0, ui);
  EXPECT_EQ(DragStartX, 300);
  // With the scroll bar hidden a horizontal left drag does nothing.
  Loaded(500);
  PaintBox1MouseDown(kLeftButton, 300, 100);
  PaintBox1MouseMove(kLeftButton, 200, 100, ui);
  EXPECT_EQ(ViewStart(), 0);
  EXPECT_FALSE(ScrollState.visible);
}

TEST(Navigation, DoubleClickResetsTheOffsetOnly) {
  Loaded(20000);
  ScriptedUi ui;
  PaintBox1DblClick(ui);
  EXPECT_EQ(ui.repaints, 0);
  VertOffset = 40;
  SamplesPerPixel = 3;
  PaintBox1DblClick(ui);
  EXPECT_EQ(VertOffset, 0);
  EXPECT_EQ(SamplesPerPixel, 3);
  EXPECT_EQ(ui.repainted, kMainGraph);
}

TEST(Navigation, ScrollBarRepaintsOncePerWholeColumn) {
  Loaded(20000);
  SamplesPerPixel = 4;
  struct Step {
    int position;
    bool repaint;
  };
  const Step steps[] = {{100, true}, {101, false}, {103, false},
                        {104, true}, {101, false}, {100, true}};
  for (const Step& s : steps) {
    ScriptedUi ui;
    ScrollBar1Change(s.position, ui);
    EXPECT_EQ(ui.repainted == kAllGraphs, s.repaint) << s.position;
    EXPECT_EQ(ScrollState.position, s.position);
  }
  // At one record per column every move removes the cursor.
  SamplesPerPixel = 1;
  CursorIndex = 150;
  ScriptedUi ui;
  ScrollBar1Change(101, ui);
  EXPECT_EQ(CursorIndex, -1);
  EXPECT_EQ(ui.repainted, kAllGraphs);
}

TEST(Navigation, ResizeFollowsThePlotWidth) {
  struct Case {
    int count, width, pos_before;
    bool visible_before;
    bool visible;
    int max, pos;
  };
  const Case cases[] = {
      {20000, 896, 0, false, true, 19144, 0},          // shown at 0
      {20000, 1096, 19144, true, true, 18944, 18944},  // wider: position limited
      {900, 1000, 30, true, false, -1, 0},             // fits now: hidden at 0
      {500, 896, 0, false, false, -1, 0},              // short recording stays hidden
  };
  for (const Case& c : cases) {
    Loaded(c.count);
    ScrollState = {c.visible_before, c.visible_before ? c.count - 856 : 0, c.pos_before};
    FormResize(c.width);
    EXPECT_EQ(DispWidth, c.width - 40);
    EXPECT_EQ(ScrollState.visible, c.visible) << c.count << " " << c.width;
    if (c.max >= 0) {
      EXPECT_EQ(ScrollState.max, c.max);
    }
    EXPECT_EQ(ScrollState.position, c.pos);
  }
}

TEST(Navigation, CursorClickOnStripAndAccelerationGraphs) {
  struct Case {
    const char* what;
    MouseButton button;
    int spp, x, y, height;
    int want_cursor;
    bool repaint;
  };
  const Case cases[] = {
      {"strip click", kLeftButton, 1, 120, 50, 96, 1100, true},
      {"acceleration click", kLeftButton, 1, 21, 21, 102, 1001, true},
      {"in the left margin: repaint only", kLeftButton, 1, 20, 50, 96, -1, true},
      {"in the bottom margin", kLeftButton, 1, 120, 76, 96, -1, true},
      {"zoomed out: nothing", kLeftButton, 2, 120, 50, 96, -1, false},
      {"right button: nothing", kRightButton, 1, 120, 50, 96, -1, false},
  };
  for (const Case& c : cases) {
    Loaded(20000);
    ScrollState.position = 1000;
    SamplesPerPixel = c.spp;
    CursorIndex = -1;
    ScriptedUi ui;
    PaintBox2MouseDown(c.button, c.x, c.y, c.height, ui);
    EXPECT_EQ(CursorIndex, c.want_cursor) << c.what;
    EXPECT_EQ(ui.repainted == kAllGraphs, c.repaint) << c.what;
  }
  // Beyond the last record the cursor stays.
  Loaded(100);
  ScriptedUi ui;
  PaintBox2MouseDown(kLeftButton, 500, 50, 96, ui);
  EXPECT_EQ(CursorIndex, -1);
}

TEST(Navigation, InitializeRestoresTheView) {
  Loaded(20000);
  ScriptedUi idle;
  I1Click(idle);
  EXPECT_EQ(idle.repaints, 0);  // already at its start with the bar visible
  VertOffset = -20;
  SamplesPerPixel = 5;
  ScrollState.position = 700;
  TimeGrid = 1;
  ScriptedUi ui;
  I1Click(ui);
  EXPECT_EQ(VertOffset, 0);
  EXPECT_EQ(SamplesPerPixel, 1);
  EXPECT_EQ(ScrollState.position, 0);
  EXPECT_EQ(TimeGrid, 10);
  EXPECT_EQ(ui.repainted, kAllGraphs);
  // With the bar hidden it always repaints.
  Loaded(500);
  ScriptedUi hidden;
  I1Click(hidden);
  EXPECT_EQ(hidden.repainted, kAllGraphs);
}

// Zoom around a column: the record under it stays there unless the scroll range ends first.
TEST(Navigation, ZoomAroundAColumn) {
  struct Case {
    const char* what;
    int spp, pos, x, to;
    int want_spp, want_pos;
  };
  // 10000 records in 856 columns: 12 per column show them all; the range ends at 9144.
  const Case cases[] = {
      {"out around column 100", 1, 5000, 120, 4, 4, 5000 + 100 - 400},
      {"in around column 100", 4, 4700, 120, 1, 1, 4700 + 400 - 100},
      {"never past the whole recording", 1, 0, 20, 1000, 12, 0},
      {"never below one", 3, 30, 20, -5, 1, 30},
      {"held at the start", 1, 10, 820, 8, 8, 0},
      {"held at the end of the range", 2, 9144, 20, 1, 1, 9144},
      {"a column outside the plot counts as its edge", 1, 5000, 5000, 2, 2, 5000 - 855},
  };
  for (const Case& c : cases) {
    ResetProgramWithGraphs();
    Loaded(10000);
    SetView(c.spp, c.pos);
    ScriptedUi ui;
    ZoomAround(c.to, c.x, ui);
    EXPECT_EQ(SamplesPerPixel, c.want_spp) << c.what;
    EXPECT_EQ(ScrollState.position, c.want_pos) << c.what;
    EXPECT_EQ(ui.repainted, c.want_spp != c.spp ? kAllGraphs : 0u) << c.what;
  }
}

TEST(Navigation, WholeRecordingAndTheEnds) {
  Loaded(10000);
  DispWidth = 500;  // the window shrank after opening: the whole needs 20 per column now
  FormResize(540);
  ScriptedUi ui;
  WholeRecording(ui);
  EXPECT_EQ(SamplesPerPixel, 20);
  EXPECT_EQ(MaxSamplesPerPixel, 20);  // the middle drag reaches as far
  EXPECT_EQ(ui.repainted, kAllGraphs);
  SetView(4, 0);
  ScrollToEnd(ui);
  EXPECT_EQ(ScrollState.position, 10000 - 4 * 500);
  ScrollTenths(3, ui);  // already at the last record's view, the range allows more
  EXPECT_EQ(ScrollState.position, 10000 - 2000 + 3 * 200);
  ScrollToStart(ui);
  EXPECT_EQ(ScrollState.position, 0);
  // A recording that fits has nothing to zoom or scroll.
  ResetProgramWithGraphs();
  Loaded(300);
  ScriptedUi none;
  WholeRecording(none);
  ZoomAround(4, 100, none);
  ScrollTenths(1, none);
  EXPECT_EQ(SamplesPerPixel, 1);
  EXPECT_EQ(none.repaints, 0);
}

}  // namespace
}  // namespace lumetra::graphtest
