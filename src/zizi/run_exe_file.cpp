#include "zizi/run_exe_file.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QProcess>
#include <QString>
#include <QStringList>

namespace lumetra {

namespace {

// Short enough that a window polling meanwhile stays responsive.
constexpr int kWaitStepMs = 40;
// What a stopped program gets to end by itself before it is killed.
constexpr int kStopGraceMs = 2000;
constexpr int kCrashed = 255;

void Stop(QProcess& process) {
  // The program leads its own process group: a tool started through a wrapper script goes
  // with the script.
  const pid_t group = static_cast<pid_t>(process.processId());
  if (group > 0) ::kill(-group, SIGTERM);
  if (process.waitForFinished(kStopGraceMs)) return;
  if (group > 0) ::kill(-group, SIGKILL);
  process.kill();
  process.waitForFinished(-1);
}

}  // namespace

int RunExeFile(const std::string& file, const std::string& parameters,
               const std::string& working_folder, const std::function<bool()>& keep_running) {
  QProcess process;
  if (!working_folder.empty()) process.setWorkingDirectory(QString::fromStdString(working_folder));
  process.setProgram(QString::fromStdString(file));
  process.setArguments(QProcess::splitCommand(QString::fromStdString(parameters)));
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.setChildProcessModifier([] {
    ::setpgid(0, 0);
    // A program whose caller is gone has no one to take its results.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  });
  process.start(QIODevice::ReadOnly);
  if (!process.waitForStarted(-1)) return 1;
  while (process.state() != QProcess::NotRunning) {
    if (process.waitForFinished(kWaitStepMs)) break;
    if (keep_running && process.state() != QProcess::NotRunning && !keep_running()) {
      Stop(process);
      return kRunStopped;
    }
  }
  if (process.exitStatus() != QProcess::NormalExit) return kCrashed;
  return process.exitCode();
}

}  // namespace lumetra
