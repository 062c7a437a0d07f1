// The main window: every control of the viewer, the menu, and the window events. A thin
// layer over the core: the controls' state lives in `Controls` (store/controls.h); a click
// runs the core's handler and the window then mirrors that state back into its widgets.
#pragma once

#include <QColor>
#include <QImage>
#include <QMainWindow>
#include <QRect>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/picture_export.h"
#include "graphs/canvas.h"
#include "interop/bids.h"
#include "store/store.h"
#include "store/user_interface.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QMouseEvent;
class QPainter;
class QPrinter;
class QRadioButton;
class QScrollBar;
class QWheelEvent;

namespace lumetra {

class Panel;
class PaintBox;
class Splitter;
class QtDialogs;
class TForm2;

// The client area the window was laid out for (menu bar excluded), at 96 dpi.
inline constexpr int kClientWidth = 1008;
inline constexpr int kClientHeight = 569;
inline constexpr int kStatusBarHeight = 19;
// The client area below the menu bar and above the status bar, at design size.
inline constexpr int kDesignClientHeight = kClientHeight - kStatusBarHeight;
// Borders, caption and menu bar around that client area on the system the layout was made
// on. The settings file stores outer bounds in these terms, so a file means the same window
// on every platform and a round trip never grows the window by the frame.
inline constexpr int kNonClientWidth = 16;
inline constexpr int kNonClientHeight = 59;

inline constexpr const char* kHelpFileName = "lumetra_en.pdf";
inline constexpr std::string_view kMsgHelpNotFound = "Help file not found.";
inline constexpr std::string_view kMsgPrintFailed =
    "The page could not be printed. Choose a printer, or a PDF file to print to, under "
    "File > Print Setup.";

inline constexpr std::string_view kMsgUnableToOpen = "Unable to open file.";
inline constexpr std::string_view kMsgFileEmpty = "The file is empty.";

// "Unable to open file.", the file's name and why it could not be opened.
std::string UnableToOpenText(const std::string& path);
// True for a file with nothing but blanks and line ends in it.
bool IsBlankFile(const std::string& path);

inline constexpr std::string_view kTitlePrint = "Print";
// Where Print put the page when it printed into a PDF file.
QString PrintedToText(const QString& pdf);

// What Help says when the manual is there but nothing can show it.
QString NoViewerText(const QString& path);

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // --- Start-up state (FormCreate) ---
  QString IniFileName;
  std::array<QColor, kSeries> SeriesColors;
  std::array<QCheckBox*, kChannels> ChCheckBoxes{};
  std::array<QRadioButton*, kChannels> ChRadioButtons{};

  // The dialogs commands answer through; nullptr restores the Qt dialogs. Tests answer them
  // with scripts. The window keeps the repaints its own and passes them on as well.
  void SetDialogs(UserInterface* dialogs);
  QtDialogs& Dialogs() { return *qt_dialogs_; }
  // The interface the window's commands run with.
  UserInterface& Ui();

  // Opens the file that the open dialog would have returned: the command line and a drop.
  // Returns true when a recording was loaded from it.
  bool OpenFile(const QString& path);
  bool OpenPath(const std::string& path);
  // Sets every widget from the controls' state without running a handler.
  void MirrorControls();

  // The outer bounds in the settings file's terms (see kNonClientWidth).
  QRect OuterBounds() const;
  void SetClientSize(int width, int height);

  // Help opens its document with this; false reports "Help file not found.".
  std::function<bool(const QString&)> openDocument;
  // The desktop's viewer for `path`: false when the file is missing; when no viewer can show
  // it, says so, and where the file lies, once the desktop has answered.
  bool OpenInViewer(const QString& path);
  // File > Export > Picture asks with these; tests answer them. Unset: the Qt dialogs.
  std::function<std::optional<PictureOptions>(const PictureOptions&)> askPictureOptions;
  std::function<QString(graphs::PictureFormat)> choosePictureFile;
  // The three graphs as shown now, for a picture of them.
  graphs::GraphAreaView GraphArea() const;

  // A window rendered into a picture keeps its design size and leaves the settings file alone.
  bool screenshotMode = false;

  TForm2* AboutBox() const { return about_; }

  // --- Menu commands ---
  void O1Click();
  void O2Click();
  void S1Click();
  void U1Click();
  void P1Click();
  void X1Click();
  void I1Click();
  void ExportPicture1Click();
  void HDMSH1Click();
  void H2Click();
  void A1Click();
  void SnirfExport1Click();
  void BidsExport1Click();
  // File > Export's dialogs; tests answer them. The defaults are in app/export_dialogs.h.
  std::function<std::optional<std::string>()> snirfFileDialog;
  std::function<std::optional<BidsTarget>()> bidsDialog;

  // --- Graph hooks: the paint boxes call these; the graphs fill them in. ---
  void PaintBox1Paint(QPainter& canvas);
  void PaintBox2Paint(QPainter& canvas);
  void PaintBox3Paint(QPainter& canvas);
  void PaintBox1MouseDown(QMouseEvent* event);
  void PaintBox1MouseMove(QMouseEvent* event);
  void PaintBox1MouseUp(QMouseEvent* event);
  void PaintBox1DblClick(QMouseEvent* event);
  // For PaintBox2 and PaintBox3; `box_height` is the clicked box's height.
  void PaintBox2MouseDown(QMouseEvent* event, int box_height);

  // --- Printing ---
  // The printer that Print Setup chose and Print prints on.
  QPrinter& Printer();
  // Print Setup's dialog; tests replace it. The default is Qt's print dialog, which offers
  // PDF output on a machine without a printer.
  std::function<void(QPrinter&)> printSetupDialog;
  // The client area below the menu bar as displayed, at screen resolution.
  QImage ClientImage();

  // --- Controls, by their design names ---
  QLabel *Label1, *Label2;
  QLabel *StartTimeLabel1, *EndTimeLabel1, *CountLabel1;
  QLabel *StartTimeLabel2, *EndTimeLabel2, *CountLabel2;
  QLabel *InfoLabel, *gxLabel, *gyLabel, *gzLabel;
  QGroupBox* GroupBox1;
  QCheckBox *Region1CheckBox, *Region1Data1CheckBox, *Region1Data2CheckBox;
  QCheckBox *Region1Data3CheckBox, *Region1Data4CheckBox;
  QLabel *Region1Data1Label, *Region1Data2Label, *Region1Data3Label, *Region1Data4Label;
  QCheckBox *Region2CheckBox, *Region2Data1CheckBox, *Region2Data2CheckBox;
  QLabel *Region2Data1Label, *Region2Data2Label;
  Panel* OriginPanel;
  QCheckBox* OriginCheckBox;
  QLabel* OriginLabel;
  QGroupBox* GroupBox2;
  QRadioButton *DispMode1RadioButton, *DispMode2RadioButton;
  QGroupBox* GroupBox3;
  QRadioButton *Mode1RadioButton, *Mode2RadioButton;
  QGroupBox* GroupBox4;
  QComboBox* AveComboBox;
  QGroupBox* GroupBox5;
  QComboBox* AmpComboBox;
  QGroupBox* GroupBox6;
  QGroupBox* ReadoutGroupBox;
  QLabel *OXHb35Label, *DXHb35Label, *TOHb35Label, *STO2Label, *OXHb4Label, *DXHb4Label;
  Panel *Panel1, *Panel2, *Panel3, *Panel4;
  PaintBox *PaintBox1, *PaintBox2, *PaintBox3;
  Splitter* Splitter1;
  QScrollBar* ScrollBar1;
  QLabel* StatusBar1;  // the status bar's one simple panel

  QMenu *F1, *N1, *ProcessingP1, *H1;
  QAction *O1, *O2, *S1, *N2, *U1, *P1, *N3, *X1, *I1, *HDMSH1, *H2, *A1;
  // File > Export: the picture and one entry per data format.
  QMenu* Export1;
  QAction *ExportPicture1, *SnirfExport1, *BidsExport1;
  // View's zoom items.
  QAction *WholeRecording1, *ZoomIn1, *ZoomOut1;

 protected:
  void setVisible(bool visible) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  class WindowUi;
  struct Anchored {
    QWidget* widget;
    QRect design;
    bool left, top, right, bottom;
  };

  void CreateControls();
  void CreateRegionGroup();
  void CreateModeGroups();
  void CreateChannelGroup();
  void CreateGraphArea();
  void CreateMenu();
  void CreateExportMenu();
  void GraphWheel(QWheelEvent* event);
  void ConnectHandlers();
  void FormCreate();
  void FormShow();
  void FormClose();

  QLabel* AddLabel(QWidget* parent, const char* name, int left, int top, const QString& text,
                   const QColor& color = QColor());
  void Anchor(QWidget* widget, bool left, bool top, bool right, bool bottom);
  void LayoutClient();
  void LayoutPanel1();
  void SetPanel2Height(int height);
  void CentreOnScreen();
  // Runs a command, then shows the state it left.
  void Run(const std::function<void()>& command);
  // The same for a change of the display only: the recording's values stay as they are.
  void RunDisplay(const std::function<void()>& command);

  std::unique_ptr<WindowUi> ui_;
  std::unique_ptr<QtDialogs> qt_dialogs_;
  Panel* client_ = nullptr;
  TForm2* about_ = nullptr;
  std::vector<Anchored> anchored_;
  int panel2_height_ = 240;
  int last_paint_box1_width_ = -1;
  bool shown_ = false;
  int wheel_rest_ = 0;
  PictureOptions last_picture_;
  graphs::Separators separators_;
  std::unique_ptr<QPrinter> printer_;
};

}  // namespace lumetra
