#include "zizi/run_exe_file.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace lumetra {

namespace {

constexpr int kWaitStepMs = 100;
constexpr int kCrashed = 255;

}  // namespace

int RunExeFile(const std::string& file, const std::string& parameters,
               const std::string& working_folder) {
  QProcess process;
  if (!working_folder.empty()) process.setWorkingDirectory(QString::fromStdString(working_folder));
  process.setProgram(QString::fromStdString(file));
  process.setArguments(QProcess::splitCommand(QString::fromStdString(parameters)));
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(QIODevice::ReadOnly);
  if (!process.waitForStarted(-1)) return 1;
  while (process.state() != QProcess::NotRunning) process.waitForFinished(kWaitStepMs);
  if (process.exitStatus() != QProcess::NormalExit) return kCrashed;
  return process.exitCode();
}

}  // namespace lumetra
