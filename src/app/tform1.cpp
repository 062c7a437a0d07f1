/*
 * The main window: it builds the controls and menu, connects every widget, menu action, paint box
 * and key to a core command, and after a command copies the core's control states, scroll state
 * and status text back into the widgets. Commands go through Run or RunDisplay, which call the
 * command and then MirrorControls, so the widgets never hold state of their own. Each
 * UserInterface call passes through WindowUi to a replaceable dialogs object, QtDialogs unless
 * SetDialogs names another, and WindowUi also repaints the window's paint boxes. Settings are read
 * on the first showing and written on close. Pictures, prints and the manual go through optional
 * hooks, with the Qt dialogs used when a hook is empty.
 */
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
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QUrl>
#include <QWheelEvent>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <variant>

#include "app/export_dialogs.h"
#include "app/picture_export.h"
#include "app/qt_dialogs.h"
#include "app/tform2.h"
#include "app/tool_progress.h"
#include "app/widgets.h"
#include "app/window_settings.h"
#include "app/zizi_detect.h"
#include "export/save.h"
#include "graphs/accel_graph.h"
#include "graphs/main_graph.h"
#include "graphs/navigation.h"
#include "graphs/printing.h"
#include "graphs/strip_graph.h"
#include "graphs/trace.h"
#include "ingest/open_add.h"
#include "ingest/open_command.h"
#include "interop/snirf.h"
#include "places/places.h"
#include "processing/handlers.h"
#include "store/controls.h"
#include "store/view_state.h"
#include "zizi/zizi_command.h"

namespace lumetra {

namespace {

// Unpacks a 0xRRGGBB value; for example 0x336699 gives red 51, green 102 and blue 153. Bits above
// the lowest 24 are ignored.
QColor RgbColor(std::uint32_t rgb) {
  return QColor(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                static_cast<int>(rgb & 0xFF));
}

// Copies only visibility and enabling, for widgets that have no checked state.
void Apply(QWidget* w, const CONTROL_STATE& s) {
  w->setVisible(s.visible);
  w->setEnabled(s.enabled);
}

void Apply(QAbstractButton* b, const CONTROL_STATE& s) {
  // Blocks the button's signals so that copying the core's checked state in cannot start a handler
  // that would change that state again.
  const QSignalBlocker block(b);
  b->setChecked(s.checked);
  // The cast selects the QWidget overload, which sets visibility and enabling, instead of calling
  // this overload again.
  Apply(static_cast<QWidget*>(b), s);
}

void Apply(QAction* a, const CONTROL_STATE& s) {
  a->setVisible(s.visible);
  a->setEnabled(s.enabled);
}

void SetText(QLabel* label, const std::string& text) {
  const QString t = FromCoreText(text);
  // An unchanged text returns early, so the label is not resized again after every command.
  if (label->text() == t) return;
  label->setText(t);
  // Resizes the label to fit its new text.
  label->adjustSize();
}

// What a click on a mirrored widget runs.
enum class OnClick { kNothing, kRegionCheck, kDispMode, kDataMode };

// A widget that shows one CONTROL_STATE: mirrored after every command, and connected to the
// handler that changes that state.
struct Mirrored {
  // A pointer to the TForm1 member that holds the widget. WidgetOf and MirrorControls visit it to
  // reach the widget, and Apply's overloads decide which parts of the state apply to it.
  std::variant<QCheckBox * TForm1::*, QRadioButton * TForm1::*, QGroupBox * TForm1::*,
               QLabel * TForm1::*, Panel * TForm1::*>
      widget;
  // The CONTROLS_TYPE member whose state this widget shows, and which the click handler passes on.
  CONTROL_STATE CONTROLS_TYPE::*state;
  OnClick click = OnClick::kNothing;
  // Read only for kDispMode and kDataMode entries.
  int item = 0;  // the mode a radio button selects
};

using F = TForm1;
using C = CONTROLS_TYPE;
// clang-format off
const Mirrored kMirrored[] = {
    {&F::Region1CheckBox,      &C::Region1CheckBox,      OnClick::kRegionCheck},
    {&F::Region1Data1CheckBox, &C::Region1Data1CheckBox, OnClick::kRegionCheck},
    {&F::Region1Data2CheckBox, &C::Region1Data2CheckBox, OnClick::kRegionCheck},
    {&F::Region1Data3CheckBox, &C::Region1Data3CheckBox, OnClick::kRegionCheck},
    {&F::Region1Data4CheckBox, &C::Region1Data4CheckBox, OnClick::kRegionCheck},
    {&F::Region2CheckBox,      &C::Region2CheckBox,      OnClick::kRegionCheck},
    {&F::Region2Data1CheckBox, &C::Region2Data1CheckBox, OnClick::kRegionCheck},
    {&F::Region2Data2CheckBox, &C::Region2Data2CheckBox, OnClick::kRegionCheck},
    {&F::Region2Data1Label,    &C::Region2Data1Label},
    {&F::Region2Data2Label,    &C::Region2Data2Label},
    {&F::OriginPanel,          &C::OriginPanel},
    {&F::OriginCheckBox,       &C::OriginCheckBox,       OnClick::kRegionCheck},
    {&F::GroupBox2,            &C::GroupBox2},
    {&F::DispMode1RadioButton, &C::DispMode1RadioButton, OnClick::kDispMode,    0},
    {&F::DispMode2RadioButton, &C::DispMode2RadioButton, OnClick::kDispMode,    1},
    {&F::GroupBox3,            &C::GroupBox3},
    {&F::Mode1RadioButton,     &C::Mode1RadioButton,     OnClick::kDataMode,    0},
    {&F::Mode2RadioButton,     &C::Mode2RadioButton,     OnClick::kDataMode,    1},
    {&F::GroupBox4,            &C::GroupBox4},
    {&F::GroupBox6,            &C::GroupBox6},
};
// clang-format on

QWidget* WidgetOf(TForm1& form, const Mirrored& m) {
  // Each alternative converts to QWidget*, so a single lambda covers every type the variant can
  // hold.
  return std::visit([&form](auto widget) -> QWidget* { return form.*widget; }, m.widget);
}

// Returns the first dropped URL that is a local file ending in ".csv" in any letter case, or an
// empty string. URLs that are not local files give an empty path and are skipped.
QString DroppedCsv(const QMimeData* mime) {
  if (!mime || !mime->hasUrls()) return {};
  for (const QUrl& url : mime->urls()) {
    QString path = url.toLocalFile();
    if (!path.isEmpty() && path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) return path;
  }
  return {};
}

}  // namespace

// The interface the window's commands run with: dialogs from the chosen implementation,
// repaints of the window's own paint boxes.
class TForm1::WindowUi : public UserInterface {
 public:
  // Holds a reference to the form, which owns this object through ui_, so the form always outlives
  // it.
  explicit WindowUi(TForm1& form) : form_(form) {}

  // Every call is forwarded here, so it must not be null when a command runs. The constructor sets
  // it before any handler is connected, and SetDialogs falls back to the Qt dialogs when given
  // null.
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
    // The window shows its own progress, and the dialogs implementation is told as well.
    if (running)
      progress_.Start(&form_);
    else
      progress_.Finish();
    dialogs->ShowToolRunning(running);
  }
  bool KeepToolRunning() override {
    // The window's progress is polled before the dialogs are asked, so the call is made even when
    // the dialogs answer no. Placed inside the && it would be skipped in that case.
    const bool keep = progress_.KeepRunning();
    return dialogs->KeepToolRunning() && keep;
  }
  void Repaint(unsigned graphs) override {
    // graphs is a bit mask: kMainGraph | kAccelGraph, for example, schedules PaintBox1 and
    // PaintBox3 and leaves PaintBox2 alone. update() only schedules a paint.
    if (graphs & kMainGraph) form_.PaintBox1->update();
    if (graphs & kChannelGraph) form_.PaintBox2->update();
    if (graphs & kAccelGraph) form_.PaintBox3->update();
    dialogs->Repaint(graphs);
  }

 private:
  TForm1& form_;
  ToolProgress progress_;
};

// ui_ exists before qt_dialogs_, so its dialogs pointer stays null until it is set just below.
TForm1::TForm1(QWidget* parent) : QMainWindow(parent), ui_(std::make_unique<WindowUi>(*this)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Lumetra"));
  setAcceptDrops(true);
  qt_dialogs_ = std::make_unique<QtDialogs>(this);
  ui_->dialogs = qt_dialogs_.get();
  // Default hook for Help; it can be replaced to open the manual some other way.
  openDocument = [this](const QString& path) { return OpenInViewer(path); };

  // The controls must exist before the menu and the handlers that connect to them.
  CreateControls();
  CreateMenu();
  ConnectHandlers();

  int min_width = 0, min_height = 0;
  // The minimums come as outer sizes: the window frame is subtracted and the menu bar, which sits
  // inside the client area, is added.
  FormCanResize(min_width, min_height);
  const int menu_height = menuBar()->sizeHint().height();
  setMinimumSize(min_width - kNonClientWidth, min_height - kNonClientHeight + menu_height);
  SetClientSize(kClientWidth, kClientHeight);

  // FormCreate runs before the first mirroring because it fills in the settings path and the
  // series colours.
  FormCreate();
  MirrorControls();
  // Laid out at the design size already, before the window is first shown.
  client_->resize(kClientWidth, kDesignClientHeight);
  // The hook is set after the resize above, so that first layout is done by the explicit call on
  // the next line.
  client_->onResize = [this] { LayoutClient(); };
  LayoutClient();
  about_ = new TForm2(this);
  // The keys that scroll and zoom reach the window unless a control holds the focus: a click
  // on a control leaves the focus where it was, Tab still reaches every control.
  for (QWidget* w : client_->findChildren<QWidget*>())
    if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w))
      w->setFocusPolicy(Qt::TabFocus);
  // The window starts with the focus on the main graph, not on a control.
  PaintBox1->setFocus();
}

TForm1::~TForm1() = default;

UserInterface& TForm1::Ui() { return *ui_; }

void TForm1::SetDialogs(UserInterface* dialogs) {
  // Null brings back the window's own Qt dialogs, so WindowUi always has a target.
  ui_->dialogs = dialogs ? dialogs : qt_dialogs_.get();
}

void TForm1::ConnectHandlers() {
  connect(O1, &QAction::triggered, this, [this] { O1Click(); });
  connect(O2, &QAction::triggered, this, [this] { O2Click(); });
  connect(S1, &QAction::triggered, this, [this] { S1Click(); });
  connect(ExportPicture1, &QAction::triggered, this, [this] { ExportPicture1Click(); });
  connect(U1, &QAction::triggered, this, [this] { U1Click(); });
  connect(P1, &QAction::triggered, this, [this] { P1Click(); });
  connect(X1, &QAction::triggered, this, [this] { X1Click(); });
  connect(I1, &QAction::triggered, this, [this] { I1Click(); });
  connect(HDMSH1, &QAction::triggered, this, [this] { HDMSH1Click(); });
  connect(H2, &QAction::triggered, this, [this] { H2Click(); });
  connect(WholeRecording1, &QAction::triggered, this,
          [this] { RunDisplay([&] { graphs::WholeRecording(Ui()); }); });
  connect(ZoomIn1, &QAction::triggered, this,
          [this] { RunDisplay([&] { graphs::ZoomStepsCentred(1, Ui()); }); });
  connect(ZoomOut1, &QAction::triggered, this,
          [this] { RunDisplay([&] { graphs::ZoomStepsCentred(-1, Ui()); }); });
  connect(A1, &QAction::triggered, this, [this] { A1Click(); });
  connect(SnirfExport1, &QAction::triggered, this, [this] { SnirfExport1Click(); });
  connect(BidsExport1, &QAction::triggered, this, [this] { BidsExport1Click(); });
  // A result file opened read-only exports too: only an empty store has nothing to export.
  connect(Export1, &QMenu::aboutToShow, this, [this] {
    // Runs each time the Export menu opens, so the entries follow the data loaded since it last
    // opened.
    for (QAction* a : {SnirfExport1, BidsExport1}) a->setEnabled(lumetra::DataCount > 0);
  });

  for (const Mirrored& m : kMirrored) {
    // Labels, panels and group boxes give null here. They are all kNothing and never reach
    // connect, so any entry given a click kind must name a button.
    auto* button = qobject_cast<QAbstractButton*>(WidgetOf(*this, m));
    CONTROL_STATE CONTROLS_TYPE::*const state = m.state;
    const int item = m.item;
    switch (m.click) {
      case OnClick::kNothing:
        break;
      case OnClick::kRegionCheck:
        // The pointer to member is captured by value, so each handler passes the state of its own
        // check box.
        connect(button, &QAbstractButton::clicked, this, [this, state](bool checked) {
          RunDisplay([&] { SetRegionCheckBox(Controls.*state, checked, Ui()); });
        });
        break;
      case OnClick::kDispMode:
        connect(button, &QAbstractButton::clicked, this,
                [this, item] { RunDisplay([&] { CheckDispMode(item, Ui()); }); });
        break;
      case OnClick::kDataMode:
        connect(button, &QAbstractButton::clicked, this,
                [this, item] { RunDisplay([&] { CheckDataMode(item, Ui()); }); });
        break;
    }
  }

  for (int i = 0; i < kChannels; ++i) {
    // The channel check box and the averaging combo use Run and hold a BusyCursor, so the wait
    // cursor shows while they work.
    connect(ChCheckBoxes[i], &QCheckBox::clicked, this, [this, i](bool checked) {
      Run([&] {
        const BusyCursor busy(Ui(), true);
        SetChCheckBox(i, checked, Ui());
      });
    });
    connect(ChRadioButtons[i], &QRadioButton::clicked, this,
            [this, i] { RunDisplay([&] { CheckChRadioButton(i, Ui()); }); });
  }

  // currentIndexChanged also fires when the index is set in code. MirrorControls blocks the
  // combo's signals while it sets them, so mirroring does not run the command again.
  connect(AmpComboBox, &QComboBox::currentIndexChanged, this, [this](int index) {
    RunDisplay([&] {
      Controls.AmpComboBox = index;
      AmpComboBoxChange(Ui());
    });
  });
  connect(AveComboBox, &QComboBox::currentIndexChanged, this, [this](int index) {
    Run([&] {
      Controls.AveComboBox = index;
      const BusyCursor busy(Ui(), true);
      AveComboBoxChange(Ui());
    });
  });
  // The scroll bar calls the graphs directly, with no mirroring afterwards. MirrorControls blocks
  // this signal while it sets the value, so the two cannot feed each other.
  connect(ScrollBar1, &QScrollBar::valueChanged, this,
          [this](int position) { graphs::ScrollBar1Change(position, Ui()); });

  PaintBox1->onPaint = [this](QPainter& p) { PaintBox1Paint(p); };
  PaintBox2->onPaint = [this](QPainter& p) { PaintBox2Paint(p); };
  PaintBox3->onPaint = [this](QPainter& p) { PaintBox3Paint(p); };
  PaintBox1->onMouseDown = [this](QMouseEvent* e) { PaintBox1MouseDown(e); };
  PaintBox1->onMouseMove = [this](QMouseEvent* e) { PaintBox1MouseMove(e); };
  PaintBox1->onMouseUp = [this](QMouseEvent* e) { PaintBox1MouseUp(e); };
  PaintBox1->onDoubleClick = [this](QMouseEvent* e) { PaintBox1DblClick(e); };
  // The strip and acceleration boxes share one handler, each passing its own height.
  PaintBox2->onMouseDown = [this](QMouseEvent* e) { PaintBox2MouseDown(e, PaintBox2->height()); };
  PaintBox3->onMouseDown = [this](QMouseEvent* e) { PaintBox2MouseDown(e, PaintBox3->height()); };
  for (PaintBox* box : {PaintBox1, PaintBox2, PaintBox3})
    box->onWheel = [this](QWheelEvent* e) { GraphWheel(e); };
  // Read once and used by every later paint and picture.
  separators_ = graphs::SystemSeparators();
}

void TForm1::MirrorControls() {
  const CONTROLS_TYPE& c = Controls;
  for (const Mirrored& m : kMirrored)
    std::visit([&](auto widget) { Apply(this->*widget, c.*m.state); }, m.widget);
  // The caption changes with the data, so it is set on every mirroring and not only at
  // construction.
  Region2CheckBox->setText(FromCoreText(c.Region2Caption));
  {
    // Blocked so that setting the index here does not fire the change handlers connected above.
    const QSignalBlocker ave(AveComboBox), amp(AmpComboBox);
    AveComboBox->setCurrentIndex(c.AveComboBox);
    AmpComboBox->setCurrentIndex(c.AmpComboBox);
  }
  for (int i = 0; i < kChannels; ++i) {
    Apply(ChCheckBoxes[i], c.ChCheckBoxes[i]);
    Apply(ChRadioButtons[i], c.ChRadioButtons[i]);
  }

  // All six recording labels share the one visibility state.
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
    // A negative max is clamped to 0, giving a range of 0 to 0.
    ScrollBar1->setRange(0, std::max(0, lumetra::ScrollState.max));
    ScrollBar1->setValue(lumetra::ScrollState.position);
  }
  // isHidden() equal to visible means the bar is out of step with the state. Only then is its
  // visibility changed and Panel1 laid out again, so the layout is not redone after every command.
  if (ScrollBar1->isHidden() == lumetra::ScrollState.visible) {
    ScrollBar1->setVisible(lumetra::ScrollState.visible);
    LayoutPanel1();
  }
}

// Mirroring follows the command. If the command throws, the widgets keep their previous state.
void TForm1::Run(const std::function<void()>& command) {
  command();
  MirrorControls();
}

void TForm1::RunDisplay(const std::function<void()>& command) {
  command();
  MirrorControls();
}

// --- Window events -----------------------------------------------------------------------

void TForm1::FormCreate() {
  // Beside the program where it may write; installed, in the user's configuration folder.
  const PROGRAM_PLACES_TYPE& places = Places();
  // A path beside the program by default. When installed, the same file name goes in the settings
  // folder, and an empty settings folder leaves no path, which FormClose reports.
  IniFileName = SettingsPathFor(QCoreApplication::applicationFilePath());
  if (places.installed)
    IniFileName = places.settings_folder.empty()
                      ? QString()
                      : QDir(QFile::decodeName(places.settings_folder.c_str()))
                            .filePath(QFileInfo(IniFileName).fileName());
  // The first six series take their colours from the data labels' text, so the colours follow the
  // form's palette.
  const QLabel* data_labels[] = {Region1Data1Label, Region1Data2Label, Region1Data3Label,
                                 Region1Data4Label, Region2Data1Label, Region2Data2Label};
  for (int s = 0; s < 6; ++s)
    SeriesColors[s] = data_labels[s]->palette().color(QPalette::WindowText);
  // The ZIZI components are drawn in the colours of the series they stand beside.
  SeriesColors[kOxHbCF] = SeriesColors[kOxHb35];
  SeriesColors[kDxHbCF] = SeriesColors[kDxHb35];
  SeriesColors[kOxHbCS] = SeriesColors[kOxHb4];
  SeriesColors[kDxHbCS] = SeriesColors[kDxHb4];
  // An unset PATH is kept apart from an empty one by passing nothing at all.
  const std::optional<QString> path = qEnvironmentVariableIsSet("PATH")
                                          ? std::optional(qEnvironmentVariable("PATH"))
                                          : std::nullopt;
  ZiziReady = DetectZiziTool(QFile::decodeName(places.tool_folder.c_str()), path);
}

void TForm1::FormShow() {
  // A picture of the window shows the display choices its command line asks for, whatever a
  // user chose last.
  const WindowSettings s = screenshotMode ? WindowSettings() : ReadWindowSettings(IniFileName);
  // RestoreControls sets the core's state, and the mirroring then shows it in the widgets.
  RestoreControls(s, Ui());
  MirrorControls();
  // In screenshot mode the window keeps its size and position from construction and nothing is
  // read from the screens.
  if (screenshotMode) return;
  QList<QRect> screens;
  for (const QScreen* screen : QGuiApplication::screens()) screens << screen->availableGeometry();
  if (const auto bounds = RestoredBounds(s, screens)) {
    // The restored bounds include the frame, so the frame is taken off to get the client size.
    SetClientSize(bounds->width() - kNonClientWidth, bounds->height() - kNonClientHeight);
    // Top and Left are the frame's: the window is not on the screen yet, so Qt hands the
    // position to the window manager as the frame's. Placing the client area there instead
    // would move the window up by its title bar at every start.
    move(bounds->topLeft());
  } else {
    SetClientSize(kClientWidth, kClientHeight);
    // When RestoredBounds gives nothing, the window opens at the design size in the centre.
    CentreOnScreen();
  }
}

void TForm1::FormClose() {
  if (screenshotMode) return;
  WindowSettings s;
  // The outer bounds are saved, which is what FormShow's RestoredBounds reads back.
  const QRect outer = OuterBounds();
  s.top = outer.top();
  s.left = outer.left();
  s.width = outer.width();
  s.height = outer.height();
  s.amp = Controls.AmpComboBox;
  s.ave = Controls.AveComboBox;
  // Only the checks listed in kPersistedCheckStates are saved, in that order, and RestoreControls
  // reads them back.
  for (int i = 0; i < kPersistedChecks; ++i)
    s.checks[i] = (Controls.*kPersistedCheckStates[i]).checked;
  // Installed, the user's configuration folder may not exist yet. A settings file that cannot
  // be written must not keep the user from closing the window.
  if (Places().installed && !IniFileName.isEmpty())
    QDir().mkpath(QFileInfo(IniFileName).absolutePath());
  // An empty path or a failed write is only reported on stderr; the close still goes ahead.
  if (IniFileName.isEmpty() || !WriteWindowSettings(IniFileName, s))
    std::fprintf(stderr, "lumetra: the settings could not be saved to %s\n",
                 QFile::encodeName(IniFileName).constData());
}

void TForm1::setVisible(bool visible) {
  // The first showing restores the settings before the window exists on the screen: a
  // position given then is the frame's, and the window manager puts the frame there.
  if (visible && !shown_) {
    // shown_ makes FormShow run only on the first showing, not when the window is shown again
    // later.
    shown_ = true;
    FormShow();
  }
  QMainWindow::setVisible(visible);
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The sizes are final once the window is shown, so the client area is laid out again.
  LayoutClient();
}

void TForm1::closeEvent(QCloseEvent* event) {
  FormClose();
  // The close is always accepted; nothing asks the user first.
  event->accept();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  // Drags with no .csv file are not accepted, so they cannot be dropped on the window.
  if (!DroppedCsv(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const QString path = DroppedCsv(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  // A drop opens the file exactly as File > Open does, messages included.
  OpenFile(path);
}

// --- Commands ----------------------------------------------------------------------------

std::string UnableToOpenText(const std::string& path) {
  std::string reason;
  // The file is opened again only to find a reason. errno is read straight after the failed open,
  // before another call can change it.
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd >= 0) {
    struct stat st {};
    // Opening succeeded, yet the core could not read it: either it is a folder or its contents
    // cannot be read.
    reason = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) ? "It is a folder." : "It cannot be read.";
    ::close(fd);
  } else {
    // A missing file, for example, gives the C library's text for ENOENT followed by a full stop.
    reason = std::strerror(errno);
    reason += '.';
  }
  // Three lines: the fixed message, the path, and the reason.
  return std::string(kMsgUnableToOpen) + "\n" + path + "\n" + reason;
}

bool IsBlankFile(const std::string& path) {
  // Larger files are not read again: they hold something, just no recording.
  constexpr qint64 kLimit = qint64{64} * 1024;
  QFile f(QFile::decodeName(path.c_str()));
  if (!f.open(QIODevice::ReadOnly) || f.size() > kLimit) return false;
  // A file holding only spaces and line breaks counts as blank.
  return f.readAll().trimmed().isEmpty();
}

bool TForm1::OpenFile(const QString& path) { return OpenPath(ToCorePath(path)); }

bool TForm1::OpenPath(const std::string& path) {
  // Only kLoaded counts as success. kEmpty shows a message only when the file itself is blank.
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
  // Adding is offered only while DeviceType is -1; otherwise the command does nothing.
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
    // The hook replaces the SNIRF file dialog when it is set.
    SnirfExportClick(Ui(),
                     [&] { return snirfFileDialog ? snirfFileDialog() : ChooseSnirfFile(this); });
  });
}

void TForm1::BidsExport1Click() {
  Run([&] {
    BidsExportClick(Ui(), [&] { return bidsDialog ? bidsDialog() : AskBidsTarget(this); });
  });
}

QPrinter& TForm1::Printer() {
  // Made on first use and kept, so the set-up chosen in Print Setup holds for later prints.
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
  return *printer_;
}

QImage TForm1::ClientImage() {
  const int top = menuBar()->isVisible() ? menuBar()->height() : 0;
  // The grab leaves out the menu bar when it is visible.
  return grab(QRect(0, top, width(), height() - top)).toImage();
}

void TForm1::U1Click() {
  // What the user confirms becomes the set-up of later prints; a cancel changes nothing.
  if (printSetupDialog) {
    // The hook gets the same printer, so its changes carry over to Print as well.
    printSetupDialog(Printer());
    return;
  }
  // The dialog works on the shared printer directly; accepting it changes the set-up.
  QPrintDialog dialog(&Printer(), this);
  dialog.setWindowTitle(QStringLiteral("Print Setup"));
  // The dialog only stores the set-up; Print prints.
  if (auto* box = dialog.findChild<QDialogButtonBox*>())
    if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) ok->setText(QStringLiteral("OK"));
  dialog.exec();
}

void TForm1::P1Click() {
  // The window is grabbed before the printer starts, so the page shows the window as it is now.
  const QImage image = ClientImage();
  QPrinter& printer = Printer();
  QPainter painter;
  // A printer that cannot begin, such as an unwritable PDF path, gives an error and nothing is
  // printed.
  if (!painter.begin(&printer)) {
    Ui().ShowMessage(kTitleError, kMsgPrintFailed);
    return;
  }
  graphs::DrawPrintPage(painter, QSize(printer.width(), printer.height()), image);
  // end() is where the page is finished, so its failure is reported too.
  if (!painter.end()) {
    Ui().ShowMessage(kTitleError, kMsgPrintFailed);
    return;
  }
  // Paper shows where it went; a file does not.
  if (printer.outputFormat() == QPrinter::PdfFormat)
    Ui().ShowMessage(kTitlePrint,
                     PrintedToText(printer.outputFileName()).toLocal8Bit().toStdString());
}

QString PrintedToText(const QString& pdf) {
  return QStringLiteral("The page was printed to the PDF file:\n") + QDir::toNativeSeparators(pdf);
}

void TForm1::X1Click() { close(); }

void TForm1::I1Click() {
  RunDisplay([&] { graphs::I1Click(Ui()); });
}

void TForm1::HDMSH1Click() {
  const PROGRAM_PLACES_TYPE& places = Places();
  Run([&] { lumetra::HDMSH1Click(places.tool_folder, places.exchange, Ui()); });
}

void TForm1::H2Click() {
  // The manual's path comes from Places; an empty hook or a false result shows the not-found
  // message.
  const QString path = QFile::decodeName(Places().manual.c_str());
  if (!openDocument || !openDocument(path)) Ui().ShowMessage(kTitleError, kMsgHelpNotFound);
}

bool TForm1::OpenInViewer(const QString& path) {
  // Anything that is not an existing regular file fails at once, so the caller shows its message.
  if (!QFileInfo(path).isFile()) return false;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  // Qt only reports whether the opener started; whether it found a viewer is its exit code,
  // which comes once the viewer runs (or at once when there is none).
  // Not the window's child: closing the window must not end the viewer it started.
  auto* opener = new QProcess;
  // With no parent, the process object deletes itself when it finishes or fails to start.
  connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
  connect(opener, &QProcess::errorOccurred, opener, [opener](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) opener->deleteLater();
  });
  // Captures the path by value, because the message comes after this function has returned.
  const auto no_viewer = [this, path] {
    Ui().ShowMessage(kTitleError, NoViewerText(path).toLocal8Bit().toStdString());
  };
  connect(opener, &QProcess::finished, this, [no_viewer](int code, QProcess::ExitStatus st) {
    // A non-zero exit or a crash of the opener means no viewer was found.
    if (code != 0 || st != QProcess::NormalExit) no_viewer();
  });
  connect(opener, &QProcess::errorOccurred, this, [no_viewer](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) no_viewer();
  });
  opener->start(QStringLiteral("xdg-open"), {path});
  // true only means the opener was started; a missing viewer is reported later by the slots above.
  return true;
#else
  // Elsewhere the platform's answer is returned directly.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
#endif
}

QString NoViewerText(const QString& path) {
  return QStringLiteral("No viewer for PDF documents is installed. The manual lies at:\n") +
         QDir::toNativeSeparators(path);
}

// Modal; returns when the About box closes.
void TForm1::A1Click() { about_->exec(); }

// --- Graph hooks -------------------------------------------------------------------------

namespace {

graphs::MouseButton ButtonOf(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton:
      return graphs::kLeftButton;
    case Qt::MiddleButton:
      return graphs::kMiddleButton;
    // Every other button, the side buttons included, counts as the right button.
    default:
      return graphs::kRightButton;
  }
}

unsigned ButtonsOf(Qt::MouseButtons b) {
  // Builds a mask; left and right held together, for example, give kLeftButton | kRightButton.
  return (b & Qt::LeftButton ? graphs::kLeftButton : 0u) |
         (b & Qt::MiddleButton ? graphs::kMiddleButton : 0u) |
         (b & Qt::RightButton ? graphs::kRightButton : 0u);
}

QColor FontColor(const QLabel* label) { return label->palette().color(QPalette::WindowText); }

}  // namespace

void TForm1::PaintBox1Paint(QPainter& canvas) {
  graphs::MainGraphView view;
  view.size = PaintBox1->size();
  view.series_colors = SeriesColors;
  view.origin_color = FontColor(OriginLabel);
  view.separators = separators_;
  // The height the main graph drew with is stored in PlotHeight for the graphs code to use later.
  graphs::PlotHeight = graphs::PaintMainGraph(canvas, view);
}

void TForm1::PaintBox2Paint(QPainter& canvas) {
  graphs::StripGraphView view;
  view.size = PaintBox2->size();
  view.series_colors = SeriesColors;
  view.origin_color = FontColor(OriginLabel);
  view.separators = separators_;
  const graphs::Readout r = graphs::PaintStripGraph(canvas, view);
  // The readout group is moved only for files that are not result files.
  if (!IsProcFile) {
    // The group's bottom edge lines up with the graph area's.
    ReadoutGroupBox->move(ReadoutGroupBox->x(),
                          Panel1->y() + Panel1->height() - ReadoutGroupBox->height());
  }
  QLabel* labels[] = {OXHb35Label, DXHb35Label, TOHb35Label, STO2Label, OXHb4Label, DXHb4Label};
  if (r.visible) {
    if (ReadoutGroupBox->title() != r.caption) ReadoutGroupBox->setTitle(r.caption);
    // The six labels match r.texts and r.shown by index: the labels' order must follow the
    // readout's.
    for (int i = 0; i < 6; ++i) {
      if (labels[i]->text() != r.texts[i]) {
        labels[i]->setText(r.texts[i]);
        labels[i]->adjustSize();
      }
      labels[i]->setVisible(r.shown[i]);
    }
  }
  // Hidden when the readout has nothing to show; the label texts then keep their previous values.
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
  // The press only starts the interaction. Nothing is mirrored until a move, which goes through
  // RunDisplay.
  graphs::PaintBox1MouseDown(ButtonOf(event->button()), at.x(), at.y());
}

void TForm1::PaintBox1MouseMove(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  RunDisplay(
      [&] { graphs::PaintBox1MouseMove(ButtonsOf(event->buttons()), at.x(), at.y(), Ui()); });
}

void TForm1::PaintBox1MouseUp(QMouseEvent*) { graphs::PaintBox1MouseUp(); }

void TForm1::GraphWheel(QWheelEvent* event) {
  // Ctrl: zoom around the pointer, a factor of 2 per notch; otherwise scroll a tenth of the
  // plot per notch. Fine-grained wheels add up to whole notches.
  constexpr int kNotch = 120;
  const QPoint delta = event->angleDelta();
  const bool zoom = event->modifiers() & Qt::ControlModifier;
  // Scrolling takes the horizontal delta when there is one, and the vertical delta otherwise;
  // zooming takes only the vertical.
  wheel_rest_ += zoom ? delta.y() : (delta.x() != 0 ? delta.x() : delta.y());
  // Three touchpad steps of 40 add up to 120, one notch, leaving 0. A rest of -50 stays -50,
  // because C++ division truncates toward zero.
  const int notches = wheel_rest_ / kNotch;
  wheel_rest_ %= kNotch;
  event->accept();
  // The event is accepted even when it makes no whole notch, so part-notches do not reach the
  // parent.
  if (notches == 0) return;
  const int x = event->position().toPoint().x();
  RunDisplay([&] {
    if (zoom)
      graphs::ZoomSteps(notches, x, Ui());
    else
      graphs::ScrollTenths(-notches, Ui());
  });
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  UserInterface& ui = Ui();
  std::function<void()> step;
  // One key a line: the keyboard's map, read down.
  // clang-format off
  switch (event->key()) {
    // Each arrow moves a tenth of the plot and each page key ten tenths; the lambdas capture ui by
    // reference and run before this function returns.
    case Qt::Key_Left:     step = [&] { graphs::ScrollTenths(-1, ui); };      break;
    case Qt::Key_Right:    step = [&] { graphs::ScrollTenths(1, ui); };       break;
    case Qt::Key_PageUp:   step = [&] { graphs::ScrollTenths(-10, ui); };     break;
    case Qt::Key_PageDown: step = [&] { graphs::ScrollTenths(10, ui); };      break;
    case Qt::Key_Home:     step = [&] { graphs::ScrollToStart(ui); };         break;
    case Qt::Key_End:      step = [&] { graphs::ScrollToEnd(ui); };           break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:    step = [&] { graphs::ZoomStepsCentred(1, ui); };   break;
    case Qt::Key_Minus:    step = [&] { graphs::ZoomStepsCentred(-1, ui); };  break;
    default:
      // Other keys go to QMainWindow, which passes them on as unhandled.
      QMainWindow::keyPressEvent(event);
      return;
  }
  // clang-format on
  RunDisplay(step);
  // Accepted only after one of the listed keys has run.
  event->accept();
}

void TForm1::PaintBox1DblClick(QMouseEvent*) { graphs::PaintBox1DblClick(Ui()); }

void TForm1::PaintBox2MouseDown(QMouseEvent* event, int box_height) {
  const QPoint at = event->position().toPoint();
  // The height is passed because the strip and acceleration boxes differ in size but share this
  // handler.
  graphs::PaintBox2MouseDown(ButtonOf(event->button()), at.x(), at.y(), box_height, Ui());
}

// --- Pictures ----------------------------------------------------------------------------

graphs::GraphAreaView TForm1::GraphArea() const {
  // Uses the on-screen sizes and colours, so a picture matches what the window shows.
  graphs::GraphAreaView v;
  v.main.size = PaintBox1->size();
  v.main.series_colors = v.strip.series_colors = SeriesColors;
  v.main.origin_color = v.strip.origin_color = FontColor(OriginLabel);
  v.main.separators = v.strip.separators = separators_;
  v.strip.size = PaintBox2->size();
  v.accel.size = PaintBox3->size();
  v.accel.colors = {FontColor(gxLabel), FontColor(gyLabel), FontColor(gzLabel)};
  // The panel's notice goes with the view, so a result file's picture shows it in place of the
  // strip graph.
  v.strip_notice = Panel3->Caption();
  return v;
}

void TForm1::ExportPicture1Click() {
  PictureOptions initial = last_picture_;
  // Before the first export there is no remembered size, so the graph area's current size is
  // offered.
  if (initial.size.isEmpty()) initial.size = GraphArea().Size();
  const auto options =
      askPictureOptions ? askPictureOptions(initial) : AskPictureOptions(this, initial);
  if (!options) return;
  // Remembered once the options are confirmed, so a cancelled file dialog still keeps them.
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
    // The overwrite question is asked below with the program's own wording, and only once.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList files = Dialogs().ChooseFiles(dialog);
    if (!files.isEmpty()) path = files.first();
  }
  if (path.isEmpty()) return;
  // Declining the overwrite ends the export without writing anything.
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
    // The height follows the window's proportions: a client area 800 wide and 600 high exported
    // 1600 wide gives 1600 × 600 / 800 = 1200. At least 1 for very thin windows.
    pixels.setHeight(std::max(1, pixels.width() * logical.height() / logical.width()));
    draw = [this, top, logical](QPainter& p) {
      // Only the region below the menu bar is rendered, with the child widgets drawing themselves.
      render(&p, QPoint(), QRegion(QRect(QPoint(0, top), logical)), RenderFlag::DrawChildren);
    };
  } else {
    // As wide as on the screen, so that the same records show; as high as the picture's
    // proportions want, shared among the graphs as on the screen.
    const int w = area.main.size.width();
    // For a main graph 900 wide and a 1800 × 600 picture, the area is 900 × 300 logical units.
    view = graphs::Proportioned(area, w, std::max(1, w * pixels.height() / pixels.width()));
    logical = view.Size();
    const QFont font = PaintBox1->font();
    // view is captured by reference; this is valid because WritePicture calls draw before this
    // function returns.
    draw = [&view, font](QPainter& p) {
      p.setFont(font);
      graphs::PaintGraphArea(p, view);
    };
  }
  QString error;
  // WritePicture's error text follows the path in the message.
  if (!graphs::WritePicture(path, options->format, pixels, options->dpi, logical, draw, &error))
    Ui().ShowMessage(kTitleError, (QStringLiteral("Unable to create file.\n") + path +
                                   QStringLiteral("\n") + error)
                                      .toLocal8Bit()
                                      .toStdString());
}

}  // namespace lumetra
