// How the window's commands reach the user: Qt message boxes, file dialogs and the wait
// cursor behind the core's UserInterface.
#pragma once

#include <QFileDialog>
#include <QString>
#include <memory>

#include "store/user_interface.h"

class QMessageBox;
class QWidget;

namespace lumetra {

inline constexpr const char* kCsvFilter = "CSV file (*.csv)";
inline constexpr const char* kCsvSuffix = "csv";

// Room beside a title for the window manager's icon and buttons: a box narrower than its
// title plus this shows a shortened title on some desktops.
inline constexpr int kTitleBarAllowance = 160;

// The message boxes exactly as shown: the title, the text, no icon, and OK (or Yes and No),
// at least as wide as the whole title needs.
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* owner, const QString& title,
                                            const QString& text, bool yes_no);

class QtDialogs : public UserInterface {
 public:
  explicit QtDialogs(QWidget* owner);
  ~QtDialogs() override;

  void ShowMessage(std::string_view title, std::string_view text) override;
  std::optional<std::string> ChooseOpenFile() override;
  std::optional<std::string> ChooseSaveFile() override;
  bool AskYesNo(std::string_view title, std::string_view text) override;
  void SetBusy(bool busy) override;
  void ProcessPendingEvents() override;

  QFileDialog& OpenDialog1() { return *open_dialog_; }
  QFileDialog& SaveDialog1() { return *save_dialog_; }

  // Runs `dialog` with an empty name in the folder any file dialog was last used in; the
  // files chosen, none when cancelled. For the window's other file dialogs too.
  QStringList ChooseFiles(QFileDialog& dialog);

 private:
  std::optional<std::string> Choose(QFileDialog& dialog);
  QString last_folder_;

  QWidget* owner_;
  std::unique_ptr<QFileDialog> open_dialog_;
  std::unique_ptr<QFileDialog> save_dialog_;
  int busy_ = 0;
};

// Paths cross to the core as the bytes the file system uses.
std::string ToCorePath(const QString& path);
QString FromCoreText(const std::string& text);

}  // namespace lumetra
