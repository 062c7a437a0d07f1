/*
 * Builds the two modal dialogs of File > Export and returns what the user chose, or nothing on
 * Cancel. The SNIRF chooser creates one save dialog on its first call and reuses it on later ones,
 * so the folder carries over from one export to the next. The BIDS form is built anew on each
 * call, and its fields are filled from the last accepted answer, which lives in a static variable
 * for the rest of the run.
 */
#include "app/export_dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "app/qt_dialogs.h"

namespace lumetra {

std::optional<std::string> ChooseSnirfFile(QWidget* owner) {
  // QPointer becomes null if the owner deletes the dialog, and the next call then builds a new
  // one.
  static QPointer<QFileDialog> dialog;
  if (!dialog) {
    dialog = new QFileDialog(owner);
    dialog->setObjectName(QStringLiteral("SnirfSaveDialog"));
    dialog->setNameFilter(QString::fromLatin1(kSnirfFilter));
    dialog->setDefaultSuffix(QString::fromLatin1(kSnirfSuffix));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The command asks the overwrite question itself, as Save does.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
  }
  // Clears the name chosen last time, while the current folder stays.
  dialog->selectFile(QString());
  // An accepted dialog that has no selected file also gives nothing.
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return std::nullopt;
  return ToCorePath(dialog->selectedFiles().first());
}

std::optional<BidsTarget> AskBidsTarget(QWidget* owner) {
  // This is only overwritten when the form is accepted, so Cancel keeps the answer that was
  // offered.
  static BidsTarget last;
  QDialog dialog(owner);
  dialog.setObjectName(QStringLiteral("BidsDialog"));
  dialog.setWindowTitle(QStringLiteral("BIDS Export"));
  auto* form = new QFormLayout(&dialog);
  // Subject, task and session take only letters and digits, and run takes only digits. The folder
  // gets no validator and takes any text.
  const auto* label =
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9]*")), &dialog);
  const auto* number =
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), &dialog);
  auto field = [&](const char* name, const std::string& value, const QValidator* validator) {
    auto* edit = new QLineEdit(FromCoreText(value), &dialog);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setValidator(validator);
    return edit;
  };
  QLineEdit* subject = field("SubjectEdit", last.subject, label);
  QLineEdit* task = field("TaskEdit", last.task, label);
  QLineEdit* session = field("SessionEdit", last.session, label);
  QLineEdit* run = field("RunEdit", last.run, number);
  QLineEdit* folder = field("FolderEdit", last.root, nullptr);
  auto* browse = new QPushButton(QStringLiteral("Browse..."), &dialog);
  // Capturing by reference is valid because the button can only be clicked while exec below is
  // running.
  QObject::connect(browse, &QPushButton::clicked, &dialog, [&] {
    const QString chosen = QFileDialog::getExistingDirectory(
        &dialog, QStringLiteral("Dataset folder"), folder->text());
    if (!chosen.isEmpty()) folder->setText(chosen);
  });
  auto* folder_row = new QHBoxLayout;
  folder_row->addWidget(folder);
  folder_row->addWidget(browse);
  form->addRow(QStringLiteral("Subject:"), subject);
  form->addRow(QStringLiteral("Task:"), task);
  form->addRow(QStringLiteral("Session (optional):"), session);
  form->addRow(QStringLiteral("Run (optional):"), run);
  form->addRow(QStringLiteral("Dataset folder:"), folder_row);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // The values are given in the order root, subject, task, session, run, so they must follow the
  // member order of BidsTarget.
  last = {ToCorePath(folder->text()), ToCorePath(subject->text()), ToCorePath(task->text()),
          ToCorePath(session->text()), ToCorePath(run->text())};
  return last;
}

}  // namespace lumetra
