// A plain INI file read and written in place. Unlike QSettings it keeps the order in which
// keys were first written, writes integers (and so booleans as "1" and "0") exactly as
// given, and leaves every other line of the file byte for byte as it found it, whatever its
// encoding.
#pragma once

#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <optional>

namespace lumetra {

class IniFile {
 public:
  // Reads `path`, also through a symbolic link; a missing or unreadable file, or anything but a
  // plain file, reads as empty.
  // Of a file beyond the size any settings file has, the beginning is read.
  explicit IniFile(QString path);

  // A missing key, or a value that is not a decimal integer, gives the default.
  int ReadInteger(const QString& section, const QString& key, int fallback) const;
  // Read as an integer: any non-zero value is true.
  bool ReadBool(const QString& section, const QString& key, bool fallback) const;

  void WriteInteger(const QString& section, const QString& key, int value);
  void WriteBool(const QString& section, const QString& key, bool value);

  // Writes the file (CR LF line ends), replacing it only once the new text is complete.
  // False when it cannot be written, and when writing could lose what it held: a file that
  // was not read whole (too large, unreadable), a symbolic link or anything but a plain file
  // is never written, nor one that has changed into such since it was read.
  bool Save() const;

 private:
  std::optional<QString> Value(const QString& section, const QString& key) const;
  void Write(const QString& section, const QString& key, const QString& value);

  QString path_;
  enum class Found { kNothing, kReadWhole, kKeepOut } found_ = Found::kKeepOut;
  unsigned long long device_ = 0, inode_ = 0;  // of the file read whole
  bool bom_ = false;                           // the file began with a byte order mark
  QByteArrayList raw_;                         // the lines as they are written back
  QStringList lines_;                          // the same lines as text, to find sections and keys
};

// The decimal integer of `text` (surrounding blanks allowed), if it is one.
std::optional<int> ParseIniInteger(QStringView text);

}  // namespace lumetra
