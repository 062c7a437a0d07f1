// A plain INI file read and written in place. Unlike QSettings it keeps the order in which
// keys were first written, writes integers (and so booleans as "1" and "0") exactly as
// given, and leaves every other line of the file as it found it.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace lumetra {

class IniFile {
 public:
  // Reads `path`; a missing or unreadable file, or anything but a plain file, reads as empty.
  explicit IniFile(QString path);

  // A missing key, or a value that is not a decimal integer, gives the default.
  int ReadInteger(const QString& section, const QString& key, int fallback) const;
  // Read as an integer: any non-zero value is true.
  bool ReadBool(const QString& section, const QString& key, bool fallback) const;

  void WriteInteger(const QString& section, const QString& key, int value);
  void WriteBool(const QString& section, const QString& key, bool value);

  // Writes the file (CR LF line ends), replacing it only once the new text is complete.
  // False when it cannot be written.
  bool Save() const;

  const QStringList& Lines() const { return lines_; }

 private:
  std::optional<QString> Value(const QString& section, const QString& key) const;
  void Write(const QString& section, const QString& key, const QString& value);

  QString path_;
  bool bom_ = false;  // the file began with a byte order mark
  QStringList lines_;
};

// The decimal integer of `text` (surrounding blanks allowed), if it is one.
std::optional<int> ParseIniInteger(QStringView text);

}  // namespace lumetra
