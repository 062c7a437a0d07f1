#include "app/tform1.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QProcess>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QUrl>
#include <QWheelEvent>
#include <QKeyEvent>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/export_dialogs.h"
#include "app/picture_export.h"
#include "app/qt_dialogs.h"
#include "app/tform2.h"
#include "app/tool_progress.h"
#include "app/view_commands.h"
#include "zizi/zizi_command.h"
#include "app/widgets.h"
#include "app/window_settings.h"
#include "app/zizi_detect.h"
#include "export/save.h"
#include "graphs/accel_graph.h"
#include "graphs/main_graph.h"
#include "graphs/printing.h"
#include "graphs/strip_graph.h"
#include "graphs/trace.h"
#include "interop/snirf.h"
#include "ingest/open_add.h"
#include "ingest/open_command.h"
#include "processing/handlers.h"
#include "store/controls.h"
#include "store/view_state.h"

namespace lumetra {

namespace {

// The client area below the menu bar and above the status bar, at design size.
constexpr int kDesignClientHeight = kClientHeight - kStatusBarHeight;
constexpr int kSplitterHeight = 3;
constexpr int kSplitterMinSize = 130;
constexpr int kScrollBarHeight = 17;

const QColor kRed(255, 0, 0), kBlue(0, 0, 255), kGreen(0, 128, 0), kPurple(128, 0, 128);
const QColor kFuchsia(255, 0, 255), kAqua(0, 255, 255), kOlive(128, 128, 0);

QColor RgbColor(std::uint32_t rgb) {
  return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

void Apply(QWidget* w, const CONTROL_STATE& s) {
  w->setVisible(s.visible);
  w->setEnabled(s.enabled);
}

void Apply(QAbstractButton* b, const CONTROL_STATE& s) {
  const QSignalBlocker block(b);
  b->setChecked(s.checked);
  Apply(static_cast<QWidget*>(b), s);
}

void Apply(QAction* a, const CONTROL_STATE& s) {
  a->setVisible(s.visible);
  a->setEnabled(s.enabled);
}

void SetText(QLabel* label, const std::string& text) {
  const QString t = FromCoreText(text);
  if (label->text() == t) return;
  label->setText(t);
  label->adjustSize();
}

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

QComboBox* NewComboBox(QWidget* parent, const char* name, int left, int top, int width,
                       const char* const* items, int count) {
  auto* c = new QComboBox(parent);
  c->setObjectName(QString::fromLatin1(name));
  for (int i = 0; i < count; ++i) c->addItem(QString::fromLatin1(items[i]));
  c->setGeometry(left, top, width, 21);
  return c;
}

Panel* NewPanel(QWidget* parent, const char* name, Bevel outer, Bevel inner, const QColor& color) {
  auto* p = new Panel(parent, outer, inner);
  p->setObjectName(QString::fromLatin1(name));
  p->SetColor(color);
  return p;
}

PaintBox* NewPaintBox(QWidget* parent, const char* name) {
  auto* p = new PaintBox(parent);
  p->setObjectName(QString::fromLatin1(name));
  return p;
}

QString DroppedCsv(const QMimeData* mime) {
  if (!mime || !mime->hasUrls()) return {};
  for (const QUrl& url : mime->urls()) {
    const QString path = url.toLocalFile();
    if (!path.isEmpty() && path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) return path;
  }
  return {};
}

// The wait cursor while a recomputation over the whole recording runs.
class Busy {
 public:
  explicit Busy(UserInterface& ui) : ui_(ui) {
    ui_.SetBusy(true);
    ui_.ProcessPendingEvents();
  }
  ~Busy() { ui_.SetBusy(false); }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  UserInterface& ui_;
};


}  // namespace

// The interface the window's commands run with: dialogs from the chosen implementation,
// repaints of the window's own paint boxes.
class TForm1::WindowUi : public UserInterface {
 public:
  explicit WindowUi(TForm1& form) : form_(form) {}

  UserInterface* dialogs = nullptr;

  void ShowMessage(std::string_view title, std::string_view text) override {
    dialogs->ShowMessage(title, text);
  }
  std::optional<std::string> ChooseOpenFile() override { return dialogs->ChooseOpenFile(); }
  std::optional<std::string> ChooseSaveFile() override { return dialogs->ChooseSaveFile(); }
  bool AskYesNo(std::string_view title, std::string_view text) override {
    return dialogs->AskYesNo(title, text);
  }
  void SetBusy(bool busy) override { dialogs->SetBusy(busy); }
  void ProcessPendingEvents() override { dialogs->ProcessPendingEvents(); }
  void ShowToolRunning(bool running) override {
    if (running)
      progress_.Start(&form_);
    else
      progress_.Finish();
    dialogs->ShowToolRunning(running);
  }
  bool KeepToolRunning() override {
    const bool keep = progress_.KeepRunning();
    return dialogs->KeepToolRunning() && keep;
  }
  void Repaint(unsigned graphs) override {
    if (graphs & kMainGraph) form_.PaintBox1->update();
    if (graphs & kChannelGraph) form_.PaintBox2->update();
    if (graphs & kAccelGraph) form_.PaintBox3->update();
    dialogs->Repaint(graphs);
  }

 private:
  TForm1& form_;
  ToolProgress progress_;
};

TForm1::TForm1(QWidget* parent) : QMainWindow(parent), ui_(std::make_unique<WindowUi>(*this)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Lumetra"));
  setAcceptDrops(true);
  qt_dialogs_ = std::make_unique<QtDialogs>(this);
  ui_->dialogs = qt_dialogs_.get();
  openDocument = [this](const QString& path) { return OpenInViewer(path); };

  CreateControls();
  CreateMenu();
  ConnectHandlers();

  int min_width = 0, min_height = 0;
  FormCanResize(min_width, min_height);
  const int menu_height = menuBar()->sizeHint().height();
  setMinimumSize(min_width - kNonClientWidth, min_height - kNonClientHeight + menu_height);
  SetClientSize(kClientWidth, kClientHeight);

  FormCreate();
  MirrorControls();
  // Laid out at the design size already, before the window is first shown.
  client_->resize(kClientWidth, kDesignClientHeight);
  client_->onResize = [this] { LayoutClient(); };
  LayoutClient();
  about_ = new TForm2(this);
  // The keys that scroll and zoom reach the window unless a control holds the focus: a click
  // on a control leaves the focus where it was, Tab still reaches every control.
  for (QWidget* w : client_->findChildren<QWidget*>())
    if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w))
      w->setFocusPolicy(Qt::TabFocus);
  PaintBox1->setFocus();
}

TForm1::~TForm1() = default;

UserInterface& TForm1::Ui() { return *ui_; }

void TForm1::SetDialogs(UserInterface* dialogs) {
  ui_->dialogs = dialogs ? dialogs : qt_dialogs_.get();
}

// --- Controls ----------------------------------------------------------------------------

QLabel* TForm1::AddLabel(QWidget* parent, const char* name, int left, int top, const QString& text,
                         const QColor& color) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  if (color.isValid()) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
  }
  l->move(left, top);
  l->adjustSize();
  return l;
}

void TForm1::Anchor(QWidget* widget, bool left, bool top, bool right, bool bottom) {
  anchored_.push_back({widget, widget->geometry(), left, top, right, bottom});
}

void TForm1::CreateControls() {
  client_ = new Panel(this);
  client_->setObjectName(QStringLiteral("ClientArea"));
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
  Anchor(InfoLabel, true, false, false, true);
  gxLabel = AddLabel(w, "gxLabel", 922, 449, QStringLiteral("Acc. X"), kRed);
  gyLabel = AddLabel(w, "gyLabel", 922, 468, QStringLiteral("Acc. Y"), kBlue);
  gzLabel = AddLabel(w, "gzLabel", 922, 487, QStringLiteral("Acc. Z"), kGreen);
  for (QLabel* l : {gxLabel, gyLabel, gzLabel}) Anchor(l, false, false, true, true);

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
  statusBar()->addWidget(StatusBar1, 1);
}

void TForm1::CreateRegionGroup() {
  GroupBox1 = NewGroupBox(client_, "GroupBox1", QRect(8, 8, 281, 58));
  QWidget* g = GroupBox1;
  Region1CheckBox =
      NewCheckBox(g, "Region1CheckBox", QRect(8, 10, 49, 17), QStringLiteral("Brain"));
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

  OriginPanel = NewPanel(g, "OriginPanel", Bevel::kLowered, Bevel::kNone, QColor());
  OriginPanel->setGeometry(184, 31, 94, 24);
  OriginCheckBox = NewCheckBox(OriginPanel, "OriginCheckBox", QRect(7, 3, 18, 17));
  OriginLabel =
      AddLabel(OriginPanel, "OriginLabel", 24, 4, QStringLiteral("Original data"), kOlive);
}

void TForm1::CreateModeGroups() {
  QWidget* w = client_;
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

  GroupBox4 = NewGroupBox(w, "GroupBox4", QRect(617, 8, 96, 58), QStringLiteral("Moving avg."));
  AveComboBox = NewComboBox(GroupBox4, "AveComboBox", 12, 26, 72, kAveItems, kAveItemCount);
  GroupBox5 = NewGroupBox(w, "GroupBox5", QRect(719, 8, 96, 58), QStringLiteral("Scaling"));
  AmpComboBox = NewComboBox(GroupBox5, "AmpComboBox", 20, 26, 57, kAmpItems, kAmpItemCount);
}

void TForm1::CreateChannelGroup() {
  GroupBox6 =
      NewGroupBox(client_, "GroupBox6", QRect(916, 70, 78, 203), QStringLiteral("CH Select"));
  Anchor(GroupBox6, false, true, true, false);
  for (int i = 0; i < kChannels; ++i) {
    const int top = 24 + 22 * i;
    const QByteArray box = QStringLiteral("CH%1CheckBox").arg(i + 1).toLatin1();
    const QByteArray radio = QStringLiteral("CH%1RadioButton").arg(i + 1).toLatin1();
    ChCheckBoxes[i] = NewCheckBox(GroupBox6, box.constData(), QRect(6, top, 18, 17));
    ChRadioButtons[i] = NewRadioButton(GroupBox6, radio.constData(), QRect(30, top, 42, 17),
                                       QStringLiteral("CH%1").arg(i + 1));
    ChRadioButtons[i]->setProperty("Tag", i);
  }

  ReadoutGroupBox = NewGroupBox(client_, "ReadoutGroupBox", QRect(916, 290, 78, 143));
  ReadoutGroupBox->hide();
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
  Anchor(Panel1, true, true, true, true);
  Panel2 = NewPanel(Panel1, "Panel2", Bevel::kRaised, Bevel::kLowered, Qt::white);
  PaintBox1 = NewPaintBox(Panel2, "PaintBox1");
  Splitter1 = new Splitter(Panel1);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->upperHeight = [this] { return panel2_height_; };
  Splitter1->onUpperHeight = [this](int h) { SetPanel2Height(h); };
  Panel3 = NewPanel(Panel1, "Panel3", Bevel::kRaised, Bevel::kLowered, Qt::white);
  PaintBox2 = NewPaintBox(Panel3, "PaintBox2");
  ScrollBar1 = new QScrollBar(Qt::Horizontal, Panel1);
  ScrollBar1->setObjectName(QStringLiteral("ScrollBar1"));
  ScrollBar1->setSingleStep(1);
  ScrollBar1->setPageStep(1);
  ScrollBar1->hide();

  Panel4 = NewPanel(client_, "Panel4", Bevel::kRaised, Bevel::kLowered, Qt::white);
  Panel4->setGeometry(8, 440, 900, 106);
  Anchor(Panel4, true, false, true, true);
  PaintBox3 = NewPaintBox(Panel4, "PaintBox3");

  PaintBox1->onPaint = [this](QPainter& p) { PaintBox1Paint(p); };
  PaintBox2->onPaint = [this](QPainter& p) { PaintBox2Paint(p); };
  PaintBox3->onPaint = [this](QPainter& p) { PaintBox3Paint(p); };
  PaintBox1->onMouseDown = [this](QMouseEvent* e) { PaintBox1MouseDown(e); };
  PaintBox1->onMouseMove = [this](QMouseEvent* e) { PaintBox1MouseMove(e); };
  PaintBox1->onMouseUp = [this](QMouseEvent* e) { PaintBox1MouseUp(e); };
  PaintBox1->onDoubleClick = [this](QMouseEvent* e) { PaintBox1DblClick(e); };
  PaintBox2->onMouseDown = [this](QMouseEvent* e) { PaintBox2MouseDown(e, PaintBox2->height()); };
  PaintBox3->onMouseDown = [this](QMouseEvent* e) { PaintBox2MouseDown(e, PaintBox3->height()); };
  for (PaintBox* box : {PaintBox1, PaintBox2, PaintBox3}) {
    box->onWheel = [this](QWheelEvent* e) { GraphWheel(e); };
    // The graphs keep the keys: a click on them takes the focus, one on a control does not.
    box->setFocusPolicy(Qt::ClickFocus);
  }
}

void TForm1::CreateExportMenu() {
  // File > Export: every way of writing the recording or its picture into another format.
  Export1 = F1->addMenu(QStringLiteral("Export(&E)"));
  Export1->setObjectName(QStringLiteral("Export1"));
  ExportPicture1 = Export1->addAction(QStringLiteral("Picture(&P)..."));
  Export1->menuAction()->setObjectName(QStringLiteral("Export1"));
  ExportPicture1->setObjectName(QStringLiteral("ExportPicture1"));
  connect(ExportPicture1, &QAction::triggered, this, [this] { ExportPicture1Click(); });
  SnirfExport1 = Export1->addAction(QStringLiteral("SNIRF..."));
  SnirfExport1->setObjectName(QStringLiteral("SnirfExport1"));
  BidsExport1 = Export1->addAction(QStringLiteral("BIDS..."));
  BidsExport1->setObjectName(QStringLiteral("BidsExport1"));
  SnirfExport1->setEnabled(false);
  BidsExport1->setEnabled(false);
}

void TForm1::CreateMenu() {
  auto add = [](QMenu* menu, const char* name, const QString& caption) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    return a;
  };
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
  for (auto [action, key] : {std::pair(ZoomIn1, Qt::Key_Plus), std::pair(ZoomOut1, Qt::Key_Minus)}) {
    action->setShortcut(QKeySequence(key));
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

void TForm1::ConnectHandlers() {
  connect(O1, &QAction::triggered, this, [this] { O1Click(); });
  connect(O2, &QAction::triggered, this, [this] { O2Click(); });
  connect(S1, &QAction::triggered, this, [this] { S1Click(); });
  connect(U1, &QAction::triggered, this, [this] { U1Click(); });
  connect(P1, &QAction::triggered, this, [this] { P1Click(); });
  connect(X1, &QAction::triggered, this, [this] { X1Click(); });
  connect(I1, &QAction::triggered, this, [this] { I1Click(); });
  connect(HDMSH1, &QAction::triggered, this, [this] { HDMSH1Click(); });
  connect(H2, &QAction::triggered, this, [this] { H2Click(); });
  connect(WholeRecording1, &QAction::triggered, this,
          [this] { RunDisplay([&] { lumetra::WholeRecording(Ui()); }); });
  connect(ZoomIn1, &QAction::triggered, this,
          [this] { RunDisplay([&] { ZoomStepsCentred(1, Ui()); }); });
  connect(ZoomOut1, &QAction::triggered, this,
          [this] { RunDisplay([&] { ZoomStepsCentred(-1, Ui()); }); });
  connect(A1, &QAction::triggered, this, [this] { A1Click(); });
  connect(SnirfExport1, &QAction::triggered, this, [this] { SnirfExport1Click(); });
  connect(BidsExport1, &QAction::triggered, this, [this] { BidsExport1Click(); });
  // A result file opened read-only exports too: only an empty store has nothing to export.
  connect(Export1, &QMenu::aboutToShow, this, [this] {
    for (QAction* a : {SnirfExport1, BidsExport1}) a->setEnabled(lumetra::DataCount > 0);
  });

  const std::pair<QCheckBox*, CONTROL_STATE CONTROLS_TYPE::*> regions[] = {
      {Region1CheckBox, &CONTROLS_TYPE::Region1CheckBox},
      {Region1Data1CheckBox, &CONTROLS_TYPE::Region1Data1CheckBox},
      {Region1Data2CheckBox, &CONTROLS_TYPE::Region1Data2CheckBox},
      {Region1Data3CheckBox, &CONTROLS_TYPE::Region1Data3CheckBox},
      {Region1Data4CheckBox, &CONTROLS_TYPE::Region1Data4CheckBox},
      {Region2CheckBox, &CONTROLS_TYPE::Region2CheckBox},
      {Region2Data1CheckBox, &CONTROLS_TYPE::Region2Data1CheckBox},
      {Region2Data2CheckBox, &CONTROLS_TYPE::Region2Data2CheckBox},
      {OriginCheckBox, &CONTROLS_TYPE::OriginCheckBox}};
  for (const auto& [box, state] : regions)
    connect(box, &QCheckBox::clicked, this, [this, state](bool checked) {
      RunDisplay([&] { SetRegionCheckBox(Controls.*state, checked, Ui()); });
    });

  for (int i = 0; i < kChannels; ++i) {
    connect(ChCheckBoxes[i], &QCheckBox::clicked, this, [this, i](bool checked) {
      Run([&] {
        Busy busy(Ui());
        SetChCheckBox(i, checked, Ui());
      });
    });
    connect(ChRadioButtons[i], &QRadioButton::clicked, this,
            [this, i] { RunDisplay([&] { CheckChRadioButton(i, Ui()); }); });
  }

  connect(DispMode1RadioButton, &QRadioButton::clicked, this,
          [this] { RunDisplay([&] { CheckDispMode(0, Ui()); }); });
  connect(DispMode2RadioButton, &QRadioButton::clicked, this,
          [this] { RunDisplay([&] { CheckDispMode(1, Ui()); }); });
  connect(Mode1RadioButton, &QRadioButton::clicked, this,
          [this] { RunDisplay([&] { CheckDataMode(0, Ui()); }); });
  connect(Mode2RadioButton, &QRadioButton::clicked, this,
          [this] { RunDisplay([&] { CheckDataMode(1, Ui()); }); });

  connect(AmpComboBox, &QComboBox::currentIndexChanged, this, [this](int index) {
    RunDisplay([&] {
      Controls.AmpComboBox = index;
      AmpComboBoxChange(Ui());
    });
  });
  connect(AveComboBox, &QComboBox::currentIndexChanged, this, [this](int index) {
    Run([&] {
      Controls.AveComboBox = index;
      Busy busy(Ui());
      AveComboBoxChange(Ui());
    });
  });
  connect(ScrollBar1, &QScrollBar::valueChanged, this,
          [this](int position) { lumetra::ScrollBar1Change(position, Ui()); });
  separators_ = graphs::SystemSeparators();
}

// --- Layout ------------------------------------------------------------------------------

void TForm1::SetClientSize(int width, int height) {
  resize(width, height + menuBar()->sizeHint().height());
}

QRect TForm1::OuterBounds() const {
  const int client_height = height() - menuBar()->height();
  return QRect(frameGeometry().topLeft(),
               QSize(width() + kNonClientWidth, client_height + kNonClientHeight));
}

void TForm1::LayoutClient() {
  const int dw = client_->width() - kClientWidth;
  const int dh = client_->height() - kDesignClientHeight;
  for (const Anchored& a : anchored_) {
    QRect r = a.design;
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
  PaintBox3->setGeometry(Panel4->contentsRect());
  LayoutPanel1();
  if (PaintBox1->width() != last_paint_box1_width_) {
    last_paint_box1_width_ = PaintBox1->width();
    FormResize(PaintBox1->width());
    MirrorControls();
  }
}

void TForm1::LayoutPanel1() {
  const int width = Panel1->width();
  const int height = Panel1->height();
  Panel2->setGeometry(0, 0, width, panel2_height_);
  Splitter1->setGeometry(0, panel2_height_, width, kSplitterHeight);
  const int bar = ScrollBar1->isHidden() ? 0 : kScrollBarHeight;
  if (bar) ScrollBar1->setGeometry(0, height - bar, width, bar);
  const int top = panel2_height_ + kSplitterHeight;
  Panel3->setGeometry(0, top, width, std::max(0, height - bar - top));
  PaintBox1->setGeometry(Panel2->contentsRect());
  PaintBox2->setGeometry(Panel3->contentsRect());
}

void TForm1::SetPanel2Height(int height) {
  // Both panes keep at least the splitter's minimum size; it never snaps a pane shut.
  const int bar = ScrollBar1->isHidden() ? 0 : kScrollBarHeight;
  const int max = Panel1->height() - kSplitterMinSize - kSplitterHeight - bar;
  if (height < kSplitterMinSize)
    height = kSplitterMinSize;
  else if (height > max)
    height = max;
  if (height == panel2_height_) return;
  panel2_height_ = height;
  LayoutPanel1();
}

void TForm1::CentreOnScreen() {
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  const QRect area = s->availableGeometry();
  const QSize outer = frameGeometry().size();
  move(area.x() + (area.width() - outer.width()) / 2,
       area.y() + (area.height() - outer.height()) / 2);
}

// --- Mirroring ---------------------------------------------------------------------------

void TForm1::MirrorControls() {
  const CONTROLS_TYPE& c = Controls;
  Apply(Region1CheckBox, c.Region1CheckBox);
  Apply(Region1Data1CheckBox, c.Region1Data1CheckBox);
  Apply(Region1Data2CheckBox, c.Region1Data2CheckBox);
  Apply(Region1Data3CheckBox, c.Region1Data3CheckBox);
  Apply(Region1Data4CheckBox, c.Region1Data4CheckBox);
  Apply(Region2CheckBox, c.Region2CheckBox);
  Region2CheckBox->setText(FromCoreText(c.Region2Caption));
  Apply(Region2Data1CheckBox, c.Region2Data1CheckBox);
  Apply(Region2Data2CheckBox, c.Region2Data2CheckBox);
  Apply(Region2Data1Label, c.Region2Data1Label);
  Apply(Region2Data2Label, c.Region2Data2Label);
  Apply(OriginPanel, c.OriginPanel);
  Apply(OriginCheckBox, c.OriginCheckBox);

  Apply(GroupBox2, c.GroupBox2);
  Apply(DispMode1RadioButton, c.DispMode1RadioButton);
  Apply(DispMode2RadioButton, c.DispMode2RadioButton);
  Apply(GroupBox3, c.GroupBox3);
  Apply(Mode1RadioButton, c.Mode1RadioButton);
  Apply(Mode2RadioButton, c.Mode2RadioButton);
  Apply(GroupBox4, c.GroupBox4);
  {
    const QSignalBlocker ave(AveComboBox), amp(AmpComboBox);
    AveComboBox->setCurrentIndex(c.AveComboBox);
    AmpComboBox->setCurrentIndex(c.AmpComboBox);
  }
  Apply(GroupBox6, c.GroupBox6);
  for (int i = 0; i < kChannels; ++i) {
    Apply(ChCheckBoxes[i], c.ChCheckBoxes[i]);
    Apply(ChRadioButtons[i], c.ChRadioButtons[i]);
  }

  for (QLabel* l :
       {StartTimeLabel1, StartTimeLabel2, EndTimeLabel1, EndTimeLabel2, CountLabel1, CountLabel2})
    l->setVisible(c.RecordingLabels.visible);
  SetText(StartTimeLabel2, c.StartTimeLabel2);
  SetText(EndTimeLabel2, c.EndTimeLabel2);
  SetText(CountLabel2, c.CountLabel2);
  Panel3->SetColor(RgbColor(c.Panel3Color));
  Panel3->SetCaption(FromCoreText(c.Panel3Text));
  // A result file has no strip graph: the panel's notice shows in its place.
  PaintBox2->SetSeeThrough(!c.Panel3Text.empty());
  StatusBar1->setText(FromCoreText(StatusBarText));

  Apply(O2, c.O2);
  Apply(S1, c.S1);
  Apply(HDMSH1, c.HDMSH1);

  {
    const QSignalBlocker block(ScrollBar1);
    ScrollBar1->setRange(0, std::max(0, lumetra::ScrollBar1.max));
    ScrollBar1->setValue(lumetra::ScrollBar1.position);
  }
  if (ScrollBar1->isHidden() == lumetra::ScrollBar1.visible) {
    ScrollBar1->setVisible(lumetra::ScrollBar1.visible);
    LayoutPanel1();
  }
}

void TForm1::Run(const std::function<void()>& command) {
  command();
  // A command may have loaded, merged or recomputed values: the graphs read them afresh.
  graphs::TraceCache::Instance().ForgetChanged();
  MirrorControls();
}

void TForm1::RunDisplay(const std::function<void()>& command) {
  command();
  MirrorControls();
}

// --- Window events -----------------------------------------------------------------------

void TForm1::FormCreate() {
  IniFileName = SettingsPathFor(QCoreApplication::applicationFilePath());
  const QLabel* data_labels[] = {Region1Data1Label, Region1Data2Label, Region1Data3Label,
                                 Region1Data4Label, Region2Data1Label, Region2Data2Label};
  for (int s = 0; s < 6; ++s)
    SeriesColors[s] = data_labels[s]->palette().color(QPalette::WindowText);
  // The ZIZI components are drawn in the colours of the series they stand beside.
  SeriesColors[kOxHbCF] = SeriesColors[kOxHb35];
  SeriesColors[kDxHbCF] = SeriesColors[kDxHb35];
  SeriesColors[kOxHbCS] = SeriesColors[kOxHb4];
  SeriesColors[kDxHbCS] = SeriesColors[kDxHb4];
  const std::optional<QString> path = qEnvironmentVariableIsSet("PATH")
                                          ? std::optional(qEnvironmentVariable("PATH"))
                                          : std::nullopt;
  ZiziReady = DetectZiziTool(QCoreApplication::applicationDirPath(), path);
}

void TForm1::FormShow() {
  const WindowSettings s = ReadWindowSettings(IniFileName);
  RestoreControls(s, Ui());
  MirrorControls();
  if (screenshotMode) return;
  QList<QRect> screens;
  for (const QScreen* screen : QGuiApplication::screens()) screens << screen->availableGeometry();
  if (const auto bounds = RestoredBounds(s, screens)) {
    SetClientSize(bounds->width() - kNonClientWidth, bounds->height() - kNonClientHeight);
    // Top and Left are the frame's: the window is not on the screen yet, so Qt hands the
    // position to the window manager as the frame's. Placing the client area there instead
    // would move the window up by its title bar at every start.
    move(bounds->topLeft());
  } else {
    SetClientSize(kClientWidth, kClientHeight);
    CentreOnScreen();
  }
}

void TForm1::FormClose() {
  if (screenshotMode) return;
  WindowSettings s;
  const QRect outer = OuterBounds();
  s.top = outer.top();
  s.left = outer.left();
  s.width = outer.width();
  s.height = outer.height();
  s.amp = Controls.AmpComboBox;
  s.ave = Controls.AveComboBox;
  const CONTROL_STATE* checks[kPersistedChecks] = {
      &Controls.Region1CheckBox,      &Controls.Region2CheckBox,
      &Controls.Region1Data1CheckBox, &Controls.Region1Data2CheckBox,
      &Controls.Region1Data3CheckBox, &Controls.Region1Data4CheckBox,
      &Controls.Region2Data1CheckBox, &Controls.Region2Data2CheckBox};
  for (int i = 0; i < kPersistedChecks; ++i) s.checks[i] = checks[i]->checked;
  // A write-protected program folder must not keep the user from closing the window.
  if (!WriteWindowSettings(IniFileName, s))
    std::fprintf(stderr, "lumetra: the settings could not be saved to %s\n",
                 QFile::encodeName(IniFileName).constData());
}

void TForm1::setVisible(bool visible) {
  // The first showing restores the settings before the window exists on the screen: a
  // position given then is the frame's, and the window manager puts the frame there.
  if (visible && !shown_) {
    shown_ = true;
    FormShow();
  }
  QMainWindow::setVisible(visible);
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  LayoutClient();
}

void TForm1::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedCsv(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const QString path = DroppedCsv(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  OpenFile(path);
}

// --- Commands ----------------------------------------------------------------------------

std::string UnableToOpenText(const std::string& path) {
  std::string reason;
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd >= 0) {
    struct stat st {};
    reason = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) ? "It is a folder." : "It cannot be read.";
    ::close(fd);
  } else {
    reason = std::strerror(errno);
    reason += '.';
  }
  return std::string(kMsgUnableToOpen) + "\n" + path + "\n" + reason;
}

bool IsBlankFile(const std::string& path) {
  // Larger files are not read again: they hold something, just no recording.
  constexpr qint64 kLimit = 64 * 1024;
  QFile f(QFile::decodeName(path.c_str()));
  if (!f.open(QIODevice::ReadOnly) || f.size() > kLimit) return false;
  return f.readAll().trimmed().isEmpty();
}

bool TForm1::OpenFile(const QString& path) { return OpenPath(ToCorePath(path)); }

bool TForm1::OpenPath(const std::string& path) {
  OpenResult result = OpenResult::kNotOpened;
  Run([&] { result = OpenCommand(path, Ui()); });
  // Where the command itself stays silent, the user would not know what happened.
  if (result == OpenResult::kNotOpened)
    Ui().ShowMessage(kTitleError, UnableToOpenText(path));
  else if (result == OpenResult::kEmpty && IsBlankFile(path))
    Ui().ShowMessage(kTitleError, kMsgFileEmpty);
  return result == OpenResult::kLoaded;
}

void TForm1::O1Click() {
  // A cancelled dialog keeps the loaded file's name, which Save writes as the source.
  if (const auto path = Ui().ChooseOpenFile()) OpenPath(*path);
}

void TForm1::O2Click() {
  if (DeviceType != -1) return;
  const auto path = Ui().ChooseOpenFile();
  if (!path) return;
  OpenAddOutcome outcome = OpenAddOutcome::kMerged;
  Run([&] { outcome = OpenAddCommand(*path, Ui()); });
  if (outcome == OpenAddOutcome::kNotOpened) Ui().ShowMessage(kTitleError, UnableToOpenText(*path));
}

void TForm1::S1Click() {
  Run([&] { lumetra::S1Click(Ui()); });
}

void TForm1::SnirfExport1Click() {
  Run([&] {
    SnirfExportClick(Ui(), [&] { return snirfFileDialog ? snirfFileDialog() : ChooseSnirfFile(this); });
  });
}

void TForm1::BidsExport1Click() {
  Run([&] { BidsExportClick(Ui(), [&] { return bidsDialog ? bidsDialog() : AskBidsTarget(this); }); });
}

QPrinter& TForm1::Printer() {
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
  return *printer_;
}

QImage TForm1::ClientImage() {
  const int top = menuBar()->isVisible() ? menuBar()->height() : 0;
  return grab(QRect(0, top, width(), height() - top)).toImage();
}

void TForm1::U1Click() {
  // What the user confirms becomes the set-up of later prints; a cancel changes nothing.
  if (printSetupDialog) {
    printSetupDialog(Printer());
    return;
  }
  QPrintDialog dialog(&Printer(), this);
  dialog.setWindowTitle(QStringLiteral("Print Setup"));
  // The dialog only stores the set-up; Print prints.
  if (auto* box = dialog.findChild<QDialogButtonBox*>())
    if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) ok->setText(QStringLiteral("OK"));
  dialog.exec();
}

void TForm1::P1Click() {
  const QImage image = ClientImage();
  QPrinter& printer = Printer();
  QPainter painter;
  if (!painter.begin(&printer)) {
    Ui().ShowMessage(kTitleError, kMsgPrintFailed);
    return;
  }
  graphs::DrawPrintPage(painter, QSize(printer.width(), printer.height()), image);
  if (!painter.end()) {
    Ui().ShowMessage(kTitleError, kMsgPrintFailed);
    return;
  }
  // Paper shows where it went; a file does not.
  if (printer.outputFormat() == QPrinter::PdfFormat)
    Ui().ShowMessage(kTitlePrint, PrintedToText(printer.outputFileName()).toLocal8Bit().toStdString());
}

QString PrintedToText(const QString& pdf) {
  return QStringLiteral("The page was printed to the PDF file:\n") + QDir::toNativeSeparators(pdf);
}

void TForm1::X1Click() { close(); }

void TForm1::I1Click() {
  RunDisplay([&] { lumetra::I1Click(Ui()); });
}

void TForm1::HDMSH1Click() {
  // The tool and the exchange files lie in the program's own folder.
  Run([&] { lumetra::HDMSH1Click(ToCorePath(QCoreApplication::applicationDirPath()), Ui()); });
}

void TForm1::H2Click() {
  const QString path =
      QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(kHelpFileName));
  if (!openDocument || !openDocument(path)) Ui().ShowMessage(kTitleError, kMsgHelpNotFound);
}

bool TForm1::OpenInViewer(const QString& path) {
  if (!QFileInfo(path).isFile()) return false;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  // Qt only reports whether the opener started; whether it found a viewer is its exit code,
  // which comes once the viewer runs (or at once when there is none).
  // Not the window's child: closing the window must not end the viewer it started.
  auto* opener = new QProcess;
  connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
  connect(opener, &QProcess::errorOccurred, opener, [opener](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) opener->deleteLater();
  });
  const auto no_viewer = [this, path] {
    Ui().ShowMessage(kTitleError, NoViewerText(path).toLocal8Bit().toStdString());
  };
  connect(opener, &QProcess::finished, this, [no_viewer](int code, QProcess::ExitStatus st) {
    if (code != 0 || st != QProcess::NormalExit) no_viewer();
  });
  connect(opener, &QProcess::errorOccurred, this, [no_viewer](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) no_viewer();
  });
  opener->start(QStringLiteral("xdg-open"), {path});
  return true;
#else
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
#endif
}

QString NoViewerText(const QString& path) {
  return QStringLiteral("No viewer for PDF documents is installed. The manual lies at:\n") +
         QDir::toNativeSeparators(path);
}

void TForm1::A1Click() { about_->exec(); }

// --- Graph hooks -------------------------------------------------------------------------

namespace {

MouseButton ButtonOf(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton:
      return kLeftButton;
    case Qt::MiddleButton:
      return kMiddleButton;
    default:
      return kRightButton;
  }
}

unsigned ButtonsOf(Qt::MouseButtons b) {
  return (b & Qt::LeftButton ? kLeftButton : 0u) | (b & Qt::MiddleButton ? kMiddleButton : 0u) |
         (b & Qt::RightButton ? kRightButton : 0u);
}

QColor FontColor(const QLabel* label) { return label->palette().color(QPalette::WindowText); }

}  // namespace

void TForm1::PaintBox1Paint(QPainter& canvas) {
  graphs::MainGraphView view;
  view.size = PaintBox1->size();
  view.series_colors = SeriesColors;
  view.origin_color = FontColor(OriginLabel);
  view.separators = separators_;
  PlotHeight = graphs::PaintMainGraph(canvas, view);
}

void TForm1::PaintBox2Paint(QPainter& canvas) {
  graphs::StripGraphView view;
  view.size = PaintBox2->size();
  view.series_colors = SeriesColors;
  view.origin_color = FontColor(OriginLabel);
  view.separators = separators_;
  const graphs::Readout r = graphs::PaintStripGraph(canvas, view);
  if (!IsProcFile) {
    // The group's bottom edge lines up with the graph area's.
    ReadoutGroupBox->move(ReadoutGroupBox->x(),
                          Panel1->y() + Panel1->height() - ReadoutGroupBox->height());
  }
  QLabel* labels[] = {OXHb35Label, DXHb35Label, TOHb35Label, STO2Label, OXHb4Label, DXHb4Label};
  if (r.visible) {
    if (ReadoutGroupBox->title() != r.caption) ReadoutGroupBox->setTitle(r.caption);
    for (int i = 0; i < 6; ++i) {
      if (labels[i]->text() != r.texts[i]) {
        labels[i]->setText(r.texts[i]);
        labels[i]->adjustSize();
      }
      labels[i]->setVisible(r.shown[i]);
    }
  }
  ReadoutGroupBox->setVisible(r.visible);
}

void TForm1::PaintBox3Paint(QPainter& canvas) {
  graphs::AccelGraphView view;
  view.size = PaintBox3->size();
  view.colors = {FontColor(gxLabel), FontColor(gyLabel), FontColor(gzLabel)};
  graphs::PaintAccelGraph(canvas, view);
}

void TForm1::PaintBox1MouseDown(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  lumetra::PaintBox1MouseDown(ButtonOf(event->button()), at.x(), at.y());
}

void TForm1::PaintBox1MouseMove(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  RunDisplay(
      [&] { lumetra::PaintBox1MouseMove(ButtonsOf(event->buttons()), at.x(), at.y(), Ui()); });
}

void TForm1::PaintBox1MouseUp(QMouseEvent*) { lumetra::PaintBox1MouseUp(); }

void TForm1::GraphWheel(QWheelEvent* event) {
  // Ctrl: zoom around the pointer, a factor of 2 per notch; otherwise scroll a tenth of the
  // plot per notch. Fine-grained wheels add up to whole notches.
  constexpr int kNotch = 120;
  const QPoint delta = event->angleDelta();
  const bool zoom = event->modifiers() & Qt::ControlModifier;
  wheel_rest_ += zoom ? delta.y() : (delta.x() != 0 ? delta.x() : delta.y());
  const int notches = wheel_rest_ / kNotch;
  wheel_rest_ %= kNotch;
  event->accept();
  if (notches == 0) return;
  const int x = event->position().toPoint().x();
  RunDisplay([&] {
    if (zoom)
      ZoomSteps(notches, x, Ui());
    else
      ScrollTenths(-notches, Ui());
  });
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  UserInterface& ui = Ui();
  std::function<void()> step;
  switch (event->key()) {
    case Qt::Key_Left: step = [&] { ScrollTenths(-1, ui); }; break;
    case Qt::Key_Right: step = [&] { ScrollTenths(1, ui); }; break;
    case Qt::Key_PageUp: step = [&] { ScrollTenths(-10, ui); }; break;
    case Qt::Key_PageDown: step = [&] { ScrollTenths(10, ui); }; break;
    case Qt::Key_Home: step = [&] { ScrollToStart(ui); }; break;
    case Qt::Key_End: step = [&] { ScrollToEnd(ui); }; break;
    case Qt::Key_Plus:
    case Qt::Key_Equal: step = [&] { ZoomStepsCentred(1, ui); }; break;
    case Qt::Key_Minus: step = [&] { ZoomStepsCentred(-1, ui); }; break;
    default: QMainWindow::keyPressEvent(event); return;
  }
  RunDisplay(step);
  event->accept();
}

void TForm1::PaintBox1DblClick(QMouseEvent*) { lumetra::PaintBox1DblClick(Ui()); }

void TForm1::PaintBox2MouseDown(QMouseEvent* event, int box_height) {
  const QPoint at = event->position().toPoint();
  lumetra::PaintBox2MouseDown(ButtonOf(event->button()), at.x(), at.y(), box_height, Ui());
}

// --- Pictures ----------------------------------------------------------------------------

graphs::GraphAreaView TForm1::GraphArea() const {
  graphs::GraphAreaView v;
  v.main.size = PaintBox1->size();
  v.main.series_colors = v.strip.series_colors = SeriesColors;
  v.main.origin_color = v.strip.origin_color = FontColor(OriginLabel);
  v.main.separators = v.strip.separators = separators_;
  v.strip.size = PaintBox2->size();
  v.accel.size = PaintBox3->size();
  v.accel.colors = {FontColor(gxLabel), FontColor(gyLabel), FontColor(gzLabel)};
  v.strip_notice = Panel3->Caption();
  return v;
}

void TForm1::ExportPicture1Click() {
  PictureOptions initial = last_picture_;
  if (initial.size.isEmpty()) initial.size = GraphArea().Size();
  const auto options = askPictureOptions ? askPictureOptions(initial)
                                         : AskPictureOptions(this, initial);
  if (!options) return;
  last_picture_ = *options;
  QString path;
  if (choosePictureFile) {
    path = choosePictureFile(options->format);
  } else {
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("ExportPictureFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(PictureFilter(options->format));
    dialog.setDefaultSuffix(PictureSuffix(options->format));
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList files = Dialogs().ChooseFiles(dialog);
    if (!files.isEmpty()) path = files.first();
  }
  if (path.isEmpty()) return;
  if (QFileInfo::exists(path) && !Ui().AskYesNo(kTitleCaution, kMsgOverwrite)) return;

  QSize pixels = options->size;
  QSize logical;
  std::function<void(QPainter&)> draw;
  const graphs::GraphAreaView area = GraphArea();
  graphs::GraphAreaView view;
  if (options->whole_window) {
    // The client area below the menu bar, drawn by the widgets themselves.
    const int top = menuBar()->isVisible() ? menuBar()->height() : 0;
    logical = QSize(width(), height() - top);
    pixels.setHeight(std::max(1, pixels.width() * logical.height() / logical.width()));
    draw = [this, top, logical](QPainter& p) {
      render(&p, QPoint(), QRegion(QRect(QPoint(0, top), logical)), RenderFlag::DrawChildren);
    };
  } else {
    // As wide as on the screen, so that the same records show; as high as the picture's
    // proportions want, shared among the graphs as on the screen.
    const int w = area.main.size.width();
    view = graphs::Proportioned(area, w, std::max(1, w * pixels.height() / pixels.width()));
    logical = view.Size();
    const QFont font = PaintBox1->font();
    draw = [&view, font](QPainter& p) {
      p.setFont(font);
      graphs::PaintGraphArea(p, view);
    };
  }
  QString error;
  if (!graphs::WritePicture(path, options->format, pixels, options->dpi, logical, draw, &error))
    Ui().ShowMessage(kTitleError, (QStringLiteral("Unable to create file.\n") + path +
                                   QStringLiteral("\n") + error)
                                      .toLocal8Bit()
                                      .toStdString());
}

}  // namespace lumetra
