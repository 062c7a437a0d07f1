#include "app/ini_file.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <limits>

#include "export/replace_file.h"

namespace lumetra {

namespace {

constexpr qint64 kMaxBytes = qint64{1} << 20;

// Section names and keys compare without regard to case, as in every INI file.
bool Same(QStringView a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

std::optional<QStringView> SectionName(QStringView line) {
  const QStringView t = line.trimmed();
  if (t.size() < 2 || !t.startsWith(u'[') || !t.endsWith(u']')) return std::nullopt;
  return t.mid(1, t.size() - 2).trimmed();
}

bool IsComment(QStringView t) { return t.startsWith(u';') || t.startsWith(u'#'); }

// Key of a "key=value" line, if it is one.
std::optional<QStringView> KeyOf(QStringView line) {
  const QStringView t = line.trimmed();
  if (t.isEmpty() || IsComment(t)) return std::nullopt;
  const qsizetype eq = t.indexOf(u'=');
  if (eq <= 0) return std::nullopt;
  return t.left(eq).trimmed();
}

QStringView ValueOf(QStringView line) { return line.mid(line.indexOf(u'=') + 1).trimmed(); }

}  // namespace

std::optional<int> ParseIniInteger(QStringView text) {
  const QStringView t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  qsizetype i = 0;
  const bool negative = t[0] == u'-';
  if (t[0] == u'-' || t[0] == u'+') ++i;
  if (i == t.size()) return std::nullopt;
  long long v = 0;
  for (; i < t.size(); ++i) {
    const char16_t c = t[i].unicode();
    if (c < u'0' || c > u'9') return std::nullopt;
    v = v * 10 + (c - u'0');
    if (v > static_cast<long long>(std::numeric_limits<int>::max()) + 1) return std::nullopt;
  }
  v = negative ? -v : v;
  if (v > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(v);
}

IniFile::IniFile(QString path) : path_(std::move(path)) {
  // A device or pipe at the settings' path would be read for ever: only a plain file is read,
  // and no more of it than any settings file holds.
  if (!QFileInfo(path_).isFile()) return;
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly)) return;
  // Only the first byte order mark is the file's: any further one belongs to the first line
  // (fromUtf8 would drop one more), and Save writes the first back.
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
  QString text = utf8(file.read(kMaxBytes));
  bom_ = text.startsWith(QChar(0xFEFF));
  if (bom_) text.remove(0, 1);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  lines_ = text.split(u'\n');
  if (!lines_.isEmpty() && lines_.last().isEmpty()) lines_.removeLast();
}

std::optional<QString> IniFile::Value(const QString& section, const QString& key) const {
  bool inside = false;
  for (const QString& line : lines_) {
    if (const auto name = SectionName(line)) {
      inside = Same(*name, section);
      continue;
    }
    if (!inside) continue;
    if (const auto k = KeyOf(line); k && Same(*k, key)) return ValueOf(line).toString();
  }
  return std::nullopt;
}

int IniFile::ReadInteger(const QString& section, const QString& key, int fallback) const {
  const auto text = Value(section, key);
  if (!text) return fallback;
  return ParseIniInteger(*text).value_or(fallback);
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool fallback) const {
  return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::Write(const QString& section, const QString& key, const QString& value) {
  const QString entry = key + u'=' + value;
  qsizetype section_at = -1;  // index of the section's header line
  qsizetype last_entry = -1;  // last non-blank line of the section
  for (qsizetype i = 0; i < lines_.size(); ++i) {
    if (const auto name = SectionName(lines_[i])) {
      if (section_at >= 0) break;
      if (Same(*name, section)) section_at = last_entry = i;
      continue;
    }
    if (section_at < 0) continue;
    if (const auto k = KeyOf(lines_[i]); k && Same(*k, key)) {
      lines_[i] = entry;
      return;
    }
    if (!lines_[i].trimmed().isEmpty()) last_entry = i;
  }
  if (section_at >= 0) {
    lines_.insert(last_entry + 1, entry);
    return;
  }
  if (!lines_.isEmpty() && !lines_.last().trimmed().isEmpty()) lines_.append(QString());
  lines_.append(u'[' + section + u']');
  lines_.append(entry);
}

void IniFile::WriteInteger(const QString& section, const QString& key, int value) {
  Write(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString& section, const QString& key, bool value) {
  WriteInteger(section, key, value ? 1 : 0);
}

bool IniFile::Save() const {
  QByteArray bytes = bom_ ? QByteArray("\xEF\xBB\xBF") : QByteArray();
  for (const QString& line : lines_) bytes += line.toUtf8() + "\r\n";
  const std::string path = QFile::encodeName(path_).toStdString();
  ReplaceFile file;
  if (file.Create(path))
    return file.Write(bytes.constData(), static_cast<std::size_t>(bytes.size())) && file.Commit();
  // A folder that only lets the existing file be rewritten still keeps the settings.
  return RewriteInPlace(path, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace lumetra
