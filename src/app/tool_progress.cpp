#include "app/tool_progress.h"

#include <QApplication>
#include <QProgressDialog>

namespace lumetra {

ToolProgress::ToolProgress() = default;
ToolProgress::~ToolProgress() = default;

void ToolProgress::Start(QWidget* owner) {
  dialog_ = std::make_unique<QProgressDialog>(QString::fromLatin1(kToolRunningText),
                                              QString::fromLatin1(kToolStopButton), 0, 0, owner);
  dialog_->setObjectName(QStringLiteral("ToolProgress"));
  dialog_->setWindowTitle(QString::fromLatin1(kToolRunningTitle));
  // Modal: while the tool runs, the window paints but takes no command.
  dialog_->setWindowModality(Qt::ApplicationModal);
  dialog_->setAutoClose(false);
  dialog_->setAutoReset(false);
  dialog_->setMinimumDuration(0);
  dialog_->show();
  // The pointer says "working, but you can act" over the box with its Stop button.
  if (QApplication::overrideCursor()) QApplication::changeOverrideCursor(Qt::BusyCursor);
}

bool ToolProgress::KeepRunning() {
  if (!dialog_) return true;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  return !dialog_->wasCanceled();
}

void ToolProgress::Finish() {
  if (!dialog_) return;
  if (QApplication::overrideCursor()) QApplication::changeOverrideCursor(Qt::WaitCursor);
  dialog_.reset();
}

}  // namespace lumetra
