/*
 * Offers ZIZI only when the separation tool exists as a file in the given folder and PATH,
 * upper-cased, contains MATLAB. A missing PATH reads as empty and so fails.
 */
#include "app/zizi_detect.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace lumetra {

bool DetectZiziTool(const QString& executable_folder, const std::optional<QString>& path_env) {
  const QFileInfo tool(QDir(executable_folder).filePath(QString::fromLatin1(kZiziToolName)));
  if (!tool.isFile()) return false;
  const QString upper = QLocale().toUpper(path_env.value_or(QString()));
  return upper.contains(QStringLiteral("MATLAB"));
}

}  // namespace lumetra
