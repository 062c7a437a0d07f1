#include "app/qt_dialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpacerItem>

namespace lumetra {

namespace {

QString Text(std::string_view s) {
  return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size()));
}

std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* owner, bool save) {
  auto d = std::make_unique<QFileDialog>(owner);
  d->setNameFilter(QString::fromLatin1(kCsvFilter));
  d->setDefaultSuffix(QString::fromLatin1(kCsvSuffix));
  d->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  d->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // Save asks the overwrite question itself, once, with its own wording.
  if (save) d->setOption(QFileDialog::DontConfirmOverwrite);
  return d;
}

}  // namespace

std::string ToCorePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString FromCoreText(const std::string& text) { return QString::fromLocal8Bit(text); }

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* owner, const QString& title,
                                            const QString& text, bool yes_no) {
  const auto buttons = yes_no ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok;
  auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, title, text, buttons, owner);
  box->setDefaultButton(yes_no ? QMessageBox::Yes : QMessageBox::Ok);
  if (yes_no) box->setEscapeButton(QMessageBox::No);
  // QMessageBox sizes itself by its text and ignores a minimum width; a spacer across its
  // grid widens it.
  const int wanted = box->fontMetrics().horizontalAdvance(title) + kTitleBarAllowance;
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
    grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  return box;
}

QtDialogs::QtDialogs(QWidget* owner)
    : owner_(owner),
      open_dialog_(MakeFileDialog(owner, false)),
      save_dialog_(MakeFileDialog(owner, true)) {
  open_dialog_->setObjectName(QStringLiteral("OpenDialog1"));
  save_dialog_->setObjectName(QStringLiteral("SaveDialog1"));
}

QtDialogs::~QtDialogs() {
  while (busy_ > 0) SetBusy(false);
}

void QtDialogs::ShowMessage(std::string_view title, std::string_view text) {
  QApplication::beep();
  // A message during a long command must not show the wait cursor.
  const int busy = busy_;
  for (int i = 0; i < busy; ++i) QApplication::restoreOverrideCursor();
  MakeMessageBox(owner_, Text(title), Text(text), false)->exec();
  for (int i = 0; i < busy; ++i) QApplication::setOverrideCursor(Qt::WaitCursor);
}

bool QtDialogs::AskYesNo(std::string_view title, std::string_view text) {
  QApplication::beep();
  return MakeMessageBox(owner_, Text(title), Text(text), true)->exec() == QMessageBox::Yes;
}

std::optional<std::string> QtDialogs::Choose(QFileDialog& dialog) {
  const QStringList files = ChooseFiles(dialog);
  if (files.isEmpty()) return std::nullopt;
  return ToCorePath(files.first());
}

QStringList QtDialogs::ChooseFiles(QFileDialog& dialog) {
  if (!last_folder_.isEmpty()) dialog.setDirectory(last_folder_);
  // selectFile() leaves what was typed last in the name field, and a name typed then would
  // be added to it.
  dialog.selectFile(QString());
  auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (name) name->clear();
  // Nor may the file picked last stay selected in the list beside a name typed now.
  for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>())
    if (view->selectionModel()) view->selectionModel()->clearSelection();
  const bool accepted = dialog.exec() == QDialog::Accepted;
  // The completion list of a name typed and confirmed with Return would stay over the window.
  if (name && name->completer() && name->completer()->popup()) name->completer()->popup()->hide();
  if (!accepted) return {};
  QStringList files = dialog.selectedFiles();
  if (!files.isEmpty()) last_folder_ = QFileInfo(files.first()).absolutePath();
  return files;
}

std::optional<std::string> QtDialogs::ChooseOpenFile() { return Choose(*open_dialog_); }

std::optional<std::string> QtDialogs::ChooseSaveFile() { return Choose(*save_dialog_); }

void QtDialogs::SetBusy(bool busy) {
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++busy_;
  } else if (busy_ > 0) {
    QApplication::restoreOverrideCursor();
    --busy_;
  }
}

void QtDialogs::ProcessPendingEvents() {
  // Lets the closed dialog vanish and the wait cursor appear; no click is taken meanwhile.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace lumetra
