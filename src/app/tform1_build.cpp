// Building the window: the controls at their design places, the menu, and the layout that
// keeps them anchored as the window is resized. The file to open to move a control; what a
// control does lies in tform1.cpp.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <algorithm>

#include "app/tform1.h"
#include "app/widgets.h"
#include "graphs/navigation.h"
#include "store/controls.h"

namespace lumetra {

namespace {

// The splitter between the main graph and the strip graph, and the scroll bar below them.
constexpr int kSplitterHeight = 3;
constexpr int kSplitterMinSize = 130;
constexpr int kScrollBarHeight = 17;

const QColor kRed(255, 0, 0), kBlue(0, 0, 255), kGreen(0, 128, 0), kPurple(128, 0, 128);
const QColor kFuchsia(255, 0, 255), kAqua(0, 255, 255), kOlive(128, 128, 0);

// Makes a check box with its design name as the object name, so it can be found by that name with
// findChild. The text defaults to empty for the data boxes, whose caption is a separate coloured
// label beside them.
QCheckBox* NewCheckBox(QWidget* parent, const char* name, const QRect& r,
                       const QString& text = {}) {
  auto* b = new QCheckBox(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setGeometry(r);
  return b;
}

QRadioButton* NewRadioButton(QWidget* parent, const char* name, const QRect& r,
                             const QString& text) {
  auto* b = new QRadioButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setGeometry(r);
  // The controls' state decides which button of a group is checked, and may leave none.
  b->setAutoExclusive(false);
  return b;
}

QGroupBox* NewGroupBox(QWidget* parent, const char* name, const QRect& r,
                       const QString& title = {}) {
  auto* g = new QGroupBox(title, parent);
  g->setObjectName(QString::fromLatin1(name));
  g->setGeometry(r);
  return g;
}

// Adds the `count` Latin-1 strings of `items` in order, so entry i of the box is items[i]. The
// caller sets only left, top and width; the height is always 21 pixels.
QComboBox* NewComboBox(QWidget* parent, const char* name, int left, int top, int width,
                       const char* const* items, int count) {
  auto* c = new QComboBox(parent);
  c->setObjectName(QString::fromLatin1(name));
  for (int i = 0; i < count; ++i) c->addItem(QString::fromLatin1(items[i]));
  c->setGeometry(left, top, width, 21);
  return c;
}

// An invalid QColor, as Panel1 and OriginPanel are given, is passed on to SetColor as it is. The
// two bevels set the panel's frame, and contentsRect later gives the area inside it.
Panel* NewPanel(QWidget* parent, const char* name, Bevel outer, Bevel inner, const QColor& color) {
  auto* p = new Panel(parent, outer, inner);
  p->setObjectName(QString::fromLatin1(name));
  p->SetColor(color);
  return p;
}

// The paint box gets no geometry here. LayoutClient and LayoutPanel1 size each one to its panel's
// contentsRect.
PaintBox* NewPaintBox(QWidget* parent, const char* name) {
  auto* p = new PaintBox(parent);
  p->setObjectName(QString::fromLatin1(name));
  return p;
}

}  // namespace

// --- Controls ----------------------------------------------------------------------------

QLabel* TForm1::AddLabel(QWidget* parent, const char* name, int left, int top, const QString& text,
                         const QColor& color) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  // The default colour is invalid. Such a label keeps its palette's text colour, and only a real
  // colour replaces WindowText.
  if (color.isValid()) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
  }
  l->move(left, top);
  // adjustSize runs after the text is set, so each label is as wide as its caption.
  l->adjustSize();
  return l;
}

void TForm1::Anchor(QWidget* widget, bool left, bool top, bool right, bool bottom) {
  // The geometry the widget has now is recorded as its design rectangle, so a widget must be
  // placed before it is anchored. LayoutClient rebuilds every rectangle from this one, so resizes
  // never build up on each other.
  anchored_.push_back({widget, widget->geometry(), left, top, right, bottom});
}

void TForm1::CreateControls() {
  client_ = new Panel(this);
  client_->setObjectName(QStringLiteral("ClientArea"));
  // Every design coordinate below is relative to client_. As the central widget it excludes the
  // menu bar and the status bar.
  setCentralWidget(client_);
  QWidget* w = client_;

  Label1 = AddLabel(w, "Label1", 306, 15, QStringLiteral("Disp. Mode"));
  Label2 = AddLabel(w, "Label2", 306, 47, QStringLiteral("Data Mode"));
  StartTimeLabel1 = AddLabel(w, "StartTimeLabel1", 826, 16, QStringLiteral("Start"));
  EndTimeLabel1 = AddLabel(w, "EndTimeLabel1", 826, 32, QStringLiteral("End"));
  CountLabel1 = AddLabel(w, "CountLabel1", 826, 48, QStringLiteral("Count"));
  StartTimeLabel2 = AddLabel(w, "StartTimeLabel2", 886, 16, QStringLiteral("StartTimeLabel"));
  EndTimeLabel2 = AddLabel(w, "EndTimeLabel2", 886, 32, QStringLiteral("EndTimeLabel"));
  CountLabel2 = AddLabel(w, "CountLabel2", 886, 48, QStringLiteral("CountLabel"));
  InfoLabel = AddLabel(w, "InfoLabel", 922, 524, QStringLiteral("InfoLabel"));
  InfoLabel->hide();
  // InfoLabel is anchored left and bottom only: it keeps its x and moves down with the client's
  // bottom edge.
  Anchor(InfoLabel, true, false, false, true);
  gxLabel = AddLabel(w, "gxLabel", 922, 449, QStringLiteral("Acc. X"), kRed);
  gyLabel = AddLabel(w, "gyLabel", 922, 468, QStringLiteral("Acc. Y"), kBlue);
  gzLabel = AddLabel(w, "gzLabel", 922, 487, QStringLiteral("Acc. Z"), kGreen);
  // These labels are anchored right and bottom only, so they keep their size and move with both
  // edges. A client 100 pixels wider than design moves gxLabel's left from 922 to 1022.
  for (QLabel* l : {gxLabel, gyLabel, gzLabel}) Anchor(l, false, false, true, true);

  // These builders parent their widgets to client_, so they must run after client_ is created
  // above.
  CreateRegionGroup();
  CreateModeGroups();
  CreateChannelGroup();
  CreateGraphArea();

  StatusBar1 = new QLabel(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setIndent(2);
  statusBar()->setObjectName(QStringLiteral("StatusBar"));
  statusBar()->setFixedHeight(kStatusBarHeight);
  statusBar()->setContentsMargins(0, 0, 0, 0);
  // The status bar holds this one label with stretch 1, so the label fills the width. The bar has
  // a fixed height and no margins so that it uses exactly kStatusBarHeight of the design height.
  statusBar()->addWidget(StatusBar1, 1);
}

void TForm1::CreateRegionGroup() {
  GroupBox1 = NewGroupBox(client_, "GroupBox1", QRect(8, 8, 281, 58));
  QWidget* g = GroupBox1;
  Region1CheckBox =
      NewCheckBox(g, "Region1CheckBox", QRect(8, 10, 49, 17), QStringLiteral("Brain"));
  // The data check boxes have no text. The coloured label beside each carries the caption, in its
  // series colour.
  Region1Data1CheckBox = NewCheckBox(g, "Region1Data1CheckBox", QRect(72, 10, 17, 17));
  Region1Data1Label = AddLabel(g, "Region1Data1Label", 90, 11, QStringLiteral("OXHb"), kRed);
  Region1Data2CheckBox = NewCheckBox(g, "Region1Data2CheckBox", QRect(127, 10, 18, 17));
  Region1Data2Label = AddLabel(g, "Region1Data2Label", 144, 11, QStringLiteral("DXHb"), kBlue);
  Region1Data3CheckBox = NewCheckBox(g, "Region1Data3CheckBox", QRect(176, 10, 17, 17));
  Region1Data3Label = AddLabel(g, "Region1Data3Label", 193, 11, QStringLiteral("TOHb"), kGreen);
  Region1Data4CheckBox = NewCheckBox(g, "Region1Data4CheckBox", QRect(231, 10, 18, 17));
  Region1Data4Label = AddLabel(g, "Region1Data4Label", 248, 11, QStringLiteral("StO2"), kPurple);
  Region2CheckBox =
      NewCheckBox(g, "Region2CheckBox", QRect(8, 33, 58, 17), QStringLiteral("Surface"));
  Region2Data1CheckBox = NewCheckBox(g, "Region2Data1CheckBox", QRect(72, 33, 17, 17));
  Region2Data1Label = AddLabel(g, "Region2Data1Label", 90, 34, QStringLiteral("OXHb"), kFuchsia);
  Region2Data2CheckBox = NewCheckBox(g, "Region2Data2CheckBox", QRect(127, 33, 18, 17));
  Region2Data2Label = AddLabel(g, "Region2Data2Label", 144, 34, QStringLiteral("DXHb"), kAqua);

  // The panel is a child of GroupBox1, and the check box and label inside it are placed relative
  // to the panel.
  OriginPanel = NewPanel(g, "OriginPanel", Bevel::kLowered, Bevel::kNone, QColor());
  OriginPanel->setGeometry(184, 31, 94, 24);
  OriginCheckBox = NewCheckBox(OriginPanel, "OriginCheckBox", QRect(7, 3, 18, 17));
  OriginLabel =
      AddLabel(OriginPanel, "OriginLabel", 24, 4, QStringLiteral("Original data"), kOlive);
}

void TForm1::CreateModeGroups() {
  QWidget* w = client_;
  // Each pair of mode buttons has its own group box. Because auto exclusivity is off, the boxes
  // only separate the pairs visually.
  GroupBox2 = NewGroupBox(w, "GroupBox2", QRect(370, 8, 217, 27));
  DispMode1RadioButton = NewRadioButton(GroupBox2, "DispMode1RadioButton", QRect(16, 5, 113, 17),
                                        QStringLiteral("Comparison"));
  DispMode2RadioButton = NewRadioButton(GroupBox2, "DispMode2RadioButton", QRect(135, 5, 66, 17),
                                        QStringLiteral("Average"));
  GroupBox3 = NewGroupBox(w, "GroupBox3", QRect(370, 40, 217, 27));
  Mode1RadioButton = NewRadioButton(GroupBox3, "Mode1RadioButton", QRect(16, 5, 113, 17),
                                    QStringLiteral("Normal"));
  Mode2RadioButton = NewRadioButton(GroupBox3, "Mode2RadioButton", QRect(135, 5, 79, 17),
                                    QStringLiteral("Differential"));

  // The item lists come from kAveItems and kAmpItems. An item's index in the box is its index in
  // that list.
  GroupBox4 = NewGroupBox(w, "GroupBox4", QRect(617, 8, 96, 58), QStringLiteral("Moving avg."));
  AveComboBox = NewComboBox(GroupBox4, "AveComboBox", 12, 26, 72, kAveItems, kAveItemCount);
  GroupBox5 = NewGroupBox(w, "GroupBox5", QRect(719, 8, 96, 58), QStringLiteral("Scaling"));
  AmpComboBox = NewComboBox(GroupBox5, "AmpComboBox", 20, 26, 57, kAmpItems, kAmpItemCount);
}

void TForm1::CreateChannelGroup() {
  GroupBox6 =
      NewGroupBox(client_, "GroupBox6", QRect(916, 70, 78, 203), QStringLiteral("CH Select"));
  // GroupBox6 is anchored top and right: it keeps its top and height and follows the right edge.
  Anchor(GroupBox6, false, true, true, false);
  for (int i = 0; i < kChannels; ++i) {
    // Rows are 22 pixels apart starting at 24, so CH1 sits at 24 and CH3 at 68. Names count from 1
    // while the arrays count from 0.
    const int top = 24 + 22 * i;
    // The Latin-1 name lives in `box` across the call, since NewCheckBox takes a const char* and
    // copies it there.
    const QByteArray box = QStringLiteral("CH%1CheckBox").arg(i + 1).toLatin1();
    const QByteArray radio = QStringLiteral("CH%1RadioButton").arg(i + 1).toLatin1();
    ChCheckBoxes[i] = NewCheckBox(GroupBox6, box.constData(), QRect(6, top, 18, 17));
    ChRadioButtons[i] = NewRadioButton(GroupBox6, radio.constData(), QRect(30, top, 42, 17),
                                       QStringLiteral("CH%1").arg(i + 1));
    // The zero-based channel index goes into the dynamic property "Tag", so CH1's button carries
    // 0.
    ChRadioButtons[i]->setProperty("Tag", i);
  }

  ReadoutGroupBox = NewGroupBox(client_, "ReadoutGroupBox", QRect(916, 290, 78, 143));
  ReadoutGroupBox->hide();
  // Hidden at start, the readout box keeps its size and moves with the right and bottom edges.
  Anchor(ReadoutGroupBox, false, false, true, true);
  QWidget* r = ReadoutGroupBox;
  OXHb35Label = AddLabel(r, "OXHb35Label", 8, 24, QStringLiteral("OXHb35Label"), kRed);
  DXHb35Label = AddLabel(r, "DXHb35Label", 8, 43, QStringLiteral("DXHb35Label"), kBlue);
  TOHb35Label = AddLabel(r, "TOHb35Label", 8, 62, QStringLiteral("TOHb35Label"), kGreen);
  STO2Label = AddLabel(r, "STO2Label", 8, 81, QStringLiteral("STO2Label"), kPurple);
  OXHb4Label = AddLabel(r, "OXHb4Label", 8, 100, QStringLiteral("OXHb4Label"), kFuchsia);
  DXHb4Label = AddLabel(r, "DXHb4Label", 8, 119, QStringLiteral("DXHb4Label"), kAqua);
}

void TForm1::CreateGraphArea() {
  Panel1 = NewPanel(client_, "Panel1", Bevel::kNone, Bevel::kNone, QColor());
  Panel1->setGeometry(8, 72, 900, 360);
  // Anchored on all four sides, Panel1 grows to 900+dw by 360+dh. Its children are placed by
  // LayoutPanel1, not by anchors.
  Anchor(Panel1, true, true, true, true);
  Panel2 = NewPanel(Panel1, "Panel2", Bevel::kRaised, Bevel::kLowered, Qt::white);
  PaintBox1 = NewPaintBox(Panel2, "PaintBox1");
  Splitter1 = new Splitter(Panel1);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  // The splitter reads the upper height and reports drags through these two hooks. The height thus
  // lives only in panel2_height_, and every change passes SetPanel2Height's clamp.
  Splitter1->upperHeight = [this] { return panel2_height_; };
  Splitter1->onUpperHeight = [this](int h) { SetPanel2Height(h); };
  Panel3 = NewPanel(Panel1, "Panel3", Bevel::kRaised, Bevel::kLowered, Qt::white);
  PaintBox2 = NewPaintBox(Panel3, "PaintBox2");
  ScrollBar1 = new QScrollBar(Qt::Horizontal, Panel1);
  ScrollBar1->setObjectName(QStringLiteral("ScrollBar1"));
  ScrollBar1->setSingleStep(1);
  ScrollBar1->setPageStep(1);
  // Hidden at start, the scroll bar gets no room from LayoutPanel1 or SetPanel2Height until it is
  // shown.
  ScrollBar1->hide();

  Panel4 = NewPanel(client_, "Panel4", Bevel::kRaised, Bevel::kLowered, Qt::white);
  Panel4->setGeometry(8, 440, 900, 106);
  // Panel4 keeps its 106-pixel height, widens with the client and moves down with the bottom edge.
  Anchor(Panel4, true, false, true, true);
  PaintBox3 = NewPaintBox(Panel4, "PaintBox3");

  // The graphs keep the keys: a click on them takes the focus, one on a control does not.
  for (PaintBox* box : {PaintBox1, PaintBox2, PaintBox3}) box->setFocusPolicy(Qt::ClickFocus);
}

void TForm1::CreateExportMenu() {
  // File > Export: every way of writing the recording or its picture into another format.
  Export1 = F1->addMenu(QStringLiteral("Export(&E)"));
  Export1->setObjectName(QStringLiteral("Export1"));
  ExportPicture1 = Export1->addAction(QStringLiteral("Picture(&P)..."));
  Export1->menuAction()->setObjectName(QStringLiteral("Export1"));
  ExportPicture1->setObjectName(QStringLiteral("ExportPicture1"));
  SnirfExport1 = Export1->addAction(QStringLiteral("SNIRF..."));
  SnirfExport1->setObjectName(QStringLiteral("SnirfExport1"));
  BidsExport1 = Export1->addAction(QStringLiteral("BIDS..."));
  BidsExport1->setObjectName(QStringLiteral("BidsExport1"));
  // The SNIRF and BIDS entries start disabled.
  SnirfExport1->setEnabled(false);
  BidsExport1->setEnabled(false);
}

void TForm1::CreateMenu() {
  auto add = [](QMenu* menu, const char* name, const QString& caption) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    return a;
  };
  // Separators get design names too, so every menu entry carries one.
  auto separator = [](QMenu* menu, const char* name) {
    QAction* a = menu->addSeparator();
    a->setObjectName(QString::fromLatin1(name));
    return a;
  };
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));
  F1 = bar->addMenu(QStringLiteral("File(&F)"));
  F1->setObjectName(QStringLiteral("F1"));
  O1 = add(F1, "O1", QStringLiteral("Open(&O)"));
  O2 = add(F1, "O2", QStringLiteral("Open Add(&A)"));
  S1 = add(F1, "S1", QStringLiteral("Save(&S)"));
  CreateExportMenu();
  N2 = separator(F1, "N2");
  U1 = add(F1, "U1", QStringLiteral("Print Setup(&U)"));
  P1 = add(F1, "P1", QStringLiteral("Print(&P)"));
  N3 = separator(F1, "N3");
  X1 = add(F1, "X1", QStringLiteral("Exit(&X)"));
  N1 = bar->addMenu(QStringLiteral("View(&V)"));
  N1->setObjectName(QStringLiteral("N1"));
  I1 = add(N1, "I1", QStringLiteral("Initialize(&I)"));
  WholeRecording1 = add(N1, "WholeRecording1", QStringLiteral("Whole Recording(&W)"));
  ZoomIn1 = add(N1, "ZoomIn1", QStringLiteral("Zoom In(&Z)"));
  ZoomOut1 = add(N1, "ZoomOut1", QStringLiteral("Zoom Out(&O)"));
  // The keys are the window's own (see keyPressEvent); the menu only names them.
  for (auto [action, key] :
       {std::pair(ZoomIn1, Qt::Key_Plus), std::pair(ZoomOut1, Qt::Key_Minus)}) {
    action->setShortcut(QKeySequence(key));
    // Qt::WidgetShortcut limits each shortcut to its own action's widget having focus, so plus and
    // minus typed over the window do not trigger these actions.
    action->setShortcutContext(Qt::WidgetShortcut);
  }
  ProcessingP1 = bar->addMenu(QStringLiteral("Processing(&P)"));
  ProcessingP1->setObjectName(QStringLiteral("ProcessingP1"));
  HDMSH1 = add(ProcessingP1, "HDMSH1", QStringLiteral("ZIZI(&H)"));
  H1 = bar->addMenu(QStringLiteral("Help(&H)"));
  H1->setObjectName(QStringLiteral("H1"));
  H2 = add(H1, "H2", QStringLiteral("Help(&H)"));
  A1 = add(H1, "A1", QStringLiteral("About(&A)"));
}

// --- Layout ------------------------------------------------------------------------------

void TForm1::SetClientSize(int width, int height) {
  // The menu bar's preferred height is added, so `height` is the client area below the menu bar,
  // status bar included. With a 21-pixel menu bar, SetClientSize(kClientWidth, kClientHeight)
  // resizes to 1008×590.
  resize(width, height + menuBar()->sizeHint().height());
}

QRect TForm1::OuterBounds() const {
  const int client_height = height() - menuBar()->height();
  // The real frame is ignored; the fixed non-client sizes are added instead. A 1008×590 window
  // with a 21-pixel menu bar gives 1024×628 at the frame's top-left corner.
  return QRect(frameGeometry().topLeft(),
               QSize(width() + kNonClientWidth, client_height + kNonClientHeight));
}

void TForm1::LayoutClient() {
  const int dw = client_->width() - kClientWidth;
  // dw and dh are how far client_ is from its design size. Design height excludes the status bar
  // because client_ does. A 1108×600 client gives dw 100 and dh 50.
  const int dh = client_->height() - kDesignClientHeight;
  for (const Anchored& a : anchored_) {
    QRect r = a.design;
    // A widget on both left and right stretches, with its width kept at zero or more. One on the
    // right only moves. One on neither keeps its design x. Bottom and top work the same way
    // vertically.
    if (a.right) {
      if (a.left)
        r.setWidth(std::max(0, r.width() + dw));
      else
        r.moveLeft(r.left() + dw);
    }
    if (a.bottom) {
      if (a.top)
        r.setHeight(std::max(0, r.height() + dh));
      else
        r.moveTop(r.top() + dh);
    }
    a.widget->setGeometry(r);
  }
  // This runs after Panel4 has been moved, so PaintBox3 fills the area inside Panel4's bevels.
  PaintBox3->setGeometry(Panel4->contentsRect());
  LayoutPanel1();
  // Only a change in PaintBox1's width tells the graphs and remirrors the controls; a height-only
  // resize skips both. Because the width starts at -1, the first layout always does it.
  if (PaintBox1->width() != last_paint_box1_width_) {
    last_paint_box1_width_ = PaintBox1->width();
    graphs::FormResize(PaintBox1->width());
    MirrorControls();
  }
}

void TForm1::LayoutPanel1() {
  const int width = Panel1->width();
  const int height = Panel1->height();
  Panel2->setGeometry(0, 0, width, panel2_height_);
  Splitter1->setGeometry(0, panel2_height_, width, kSplitterHeight);
  // A hidden scroll bar takes no height and keeps its old geometry.
  const int bar = ScrollBar1->isHidden() ? 0 : kScrollBarHeight;
  if (bar) ScrollBar1->setGeometry(0, height - bar, width, bar);
  const int top = panel2_height_ + kSplitterHeight;
  // Top to bottom the panes stack as Panel2, the splitter, Panel3 and then the scroll bar if it is
  // shown. Panel3 takes what remains, at zero or more.
  Panel3->setGeometry(0, top, width, std::max(0, height - bar - top));
  PaintBox1->setGeometry(Panel2->contentsRect());
  PaintBox2->setGeometry(Panel3->contentsRect());
}

void TForm1::SetPanel2Height(int height) {
  // Both panes keep at least the splitter's minimum size; it never snaps a pane shut.
  const int bar = ScrollBar1->isHidden() ? 0 : kScrollBarHeight;
  // A 360-pixel Panel1 with the bar hidden gives max = 360-130-3 = 227. If Panel1 is under 263
  // pixels, max drops below the minimum, and a request under 130 still becomes 130.
  const int max = Panel1->height() - kSplitterMinSize - kSplitterHeight - bar;
  if (height < kSplitterMinSize)
    height = kSplitterMinSize;
  else if (height > max)
    height = max;
  // When the clamped height is unchanged, such as a drag past either limit, no relayout is done.
  if (height == panel2_height_) return;
  panel2_height_ = height;
  LayoutPanel1();
}

void TForm1::CentreOnScreen() {
  // Before the window has a screen, the primary screen is used. With no screen at all the window
  // is not moved.
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  const QRect area = s->availableGeometry();
  const QSize outer = frameGeometry().size();
  // The outer frame is centred in the screen's available area. A 1920×1040 area at 0,0 and a
  // 1024×628 frame give the position 448,206.
  move(area.x() + (area.width() - outer.width()) / 2,
       area.y() + (area.height() - outer.height()) / 2);
}

}  // namespace lumetra
