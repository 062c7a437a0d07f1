#include "app/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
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

// A mark that begins a line stays in its text (fromUtf8 would drop it): such a line is no
// section header.
QString Decoded(const QByteArray& line) {
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
  return utf8(line);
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
  const QByteArray native = QFile::encodeName(path_);
  struct stat link {};
  if (::lstat(native.constData(), &link) != 0) {
    if (errno == ENOENT) found_ = Found::kNothing;
    return;
  }
  // A device or pipe at the settings' path would be read for ever: only a plain file is read,
  // and no more of it than any settings file holds. A symbolic link may name any file of the
  // user's: what it names is read, but never written.
  const bool is_link = S_ISLNK(link.st_mode);
  if (!is_link && !S_ISREG(link.st_mode)) return;
  const int fd =
      ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (is_link ? 0 : O_NOFOLLOW));
  if (fd < 0) return;
  struct stat st {};
  QByteArray bytes(kMaxBytes + 1, Qt::Uninitialized);
  qint64 got = 0;
  bool failed = fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
                (!is_link && (st.st_dev != link.st_dev || st.st_ino != link.st_ino));
  while (!failed && got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, static_cast<std::size_t>(bytes.size() - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    got += n;
  }
  ::close(fd);
  if (failed) return;
  if (got <= kMaxBytes && !is_link) {
    found_ = Found::kReadWhole;
    device_ = st.st_dev;
    inode_ = st.st_ino;
  }
  bytes.truncate(std::min(got, kMaxBytes));
  // Only the first byte order mark is the file's: any further one belongs to the first line,
  // and Save writes the first back.
  bom_ = bytes.startsWith("\xEF\xBB\xBF");
  if (bom_) bytes.remove(0, 3);
  bytes.replace("\r\n", "\n");
  raw_ = bytes.split('\n');
  if (!raw_.isEmpty() && raw_.last().isEmpty()) raw_.removeLast();
  for (const QByteArray& line : raw_) lines_.append(Decoded(line));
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
      raw_[i] = entry.toUtf8();
      return;
    }
    if (!lines_[i].trimmed().isEmpty()) last_entry = i;
  }
  if (section_at >= 0) {
    lines_.insert(last_entry + 1, entry);
    raw_.insert(last_entry + 1, entry.toUtf8());
    return;
  }
  if (!lines_.isEmpty() && !lines_.last().trimmed().isEmpty()) {
    lines_.append(QString());
    raw_.append(QByteArray());
  }
  lines_.append(u'[' + section + u']');
  raw_.append(lines_.last().toUtf8());
  lines_.append(entry);
  raw_.append(entry.toUtf8());
}

void IniFile::WriteInteger(const QString& section, const QString& key, int value) {
  Write(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString& section, const QString& key, bool value) {
  WriteInteger(section, key, value ? 1 : 0);
}

bool IniFile::Save() const {
  if (found_ == Found::kKeepOut) return false;
  const QByteArray native = QFile::encodeName(path_);
  // Still what was read: nothing, or the same plain file.
  struct stat link {};
  if (::lstat(native.constData(), &link) == 0) {
    if (found_ != Found::kReadWhole || !S_ISREG(link.st_mode) || link.st_dev != device_ ||
        link.st_ino != inode_)
      return false;
  } else if (errno != ENOENT || found_ != Found::kNothing) {
    return false;
  }
  QByteArray bytes = bom_ ? QByteArray("\xEF\xBB\xBF") : QByteArray();
  for (const QByteArray& line : raw_) bytes += line + "\r\n";
  const std::string path = native.toStdString();
  ReplaceFile file;
  if (file.Create(path))
    return file.Write(bytes.constData(), static_cast<std::size_t>(bytes.size())) && file.Commit();
  // A folder that only lets the existing file be rewritten still keeps the settings.
  return found_ == Found::kReadWhole &&
         RewriteInPlace(path, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace lumetra
