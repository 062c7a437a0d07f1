#include "zizi/zizi_ready.h"

#include <QFileInfo>
#include <QLocale>
#include <QString>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace lumetra {

bool ZiziToolPresent(const std::string& folder) {
  return QFileInfo(QString::fromStdString(InFolder(folder, kZiziToolFile))).isFile();
}

bool DetectZiziReady(const std::string& folder, const std::optional<std::string>& path_env) {
  if (!ZiziToolPresent(folder)) return false;
  const QString path = QString::fromLocal8Bit(path_env.value_or(std::string()));
  return QLocale().toUpper(path).contains(QStringLiteral("MATLAB"));
}

bool DetectZiziReady(const std::string& folder) {
  const char* path = std::getenv("PATH");
  return DetectZiziReady(folder, path ? std::optional<std::string>(path) : std::nullopt);
}

std::string ExecutableFolder() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return ".";
  return exe.parent_path().string();
}

std::string InFolder(const std::string& folder, const char* name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace lumetra
