// Temporary folders and the text helpers every test program uses.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra::test {

// Makes a unique folder under /tmp and removes it, with everything in it, when the object ends.
// Copying is deleted so that two objects never remove the same folder.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/lumetra-test-XXXXXX";
    // mkdtemp fills in the X's in place, which is why the template is a writable array.
    const char* p = mkdtemp(tmpl);
    if (!p) throw std::runtime_error("mkdtemp failed");
    path_ = p;
  }
  ~TempDir() {
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }
  // Creates or truncates the file and returns its full path; it makes no folders, so callers
  // create them first.
  std::string Write(std::string_view name, std::string_view bytes) const {
    const std::string f = File(name);
    std::ofstream out(f, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return f;
  }
  // Names of everything in the folder, sorted.
  std::vector<std::string> Entries() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(path_))
      out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::string path_;
};

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// access follows links, so a dangling link counts as not existing.
inline bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

inline std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

inline std::string Join(const std::vector<std::string>& parts, std::string_view sep = ",") {
  std::string out;
  // Separators go only between parts: {"a", "b"} gives "a,b", and an empty list gives "".
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// The devices end every line with CR LF, and so does Save.
inline std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

// Lines of a text whose lines end with `eol`; the text must end with it too.
inline std::vector<std::string> SplitLines(const std::string& text, std::string_view eol = "\r\n") {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find(eol, at);
    // A last line without an end is kept with "<no line end>" added, so a missing end shows in a
    // comparison: "a\r\nb" gives {"a", "b<no line end>"}.
    if (end == std::string::npos) {
      out.push_back(text.substr(at) + "<no line end>");
      break;
    }
    out.push_back(text.substr(at, end - at));
    at = end + eol.size();
  }
  return out;
}

// Empty fields are kept: "a,,b," gives {"a", "", "b", ""}, and "" gives {""}.
inline std::vector<std::string> SplitBy(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

inline std::vector<std::string> SplitFields(const std::string& line) { return SplitBy(line, ','); }

// `text` with its line `index` (0-based, CR LF lines) replaced.
inline std::string ReplaceLine(const std::string& text, int index, const std::string& line) {
  std::size_t begin = 0;
  // Steps past `index` line ends. With "a\r\nb\r\nc\r\n", index 1 and "X", the result is
  // "a\r\nX\r\nc\r\n".
  for (int i = 0; i < index; ++i) begin = text.find("\r\n", begin) + 2;
  const std::size_t end = text.find("\r\n", begin);
  return text.substr(0, begin) + line + text.substr(end);
}

inline std::string Printf(const char* fmt, double v) {
  char b[512];
  // Only one double is passed to fmt, and the output is cut at 511 characters.
  std::snprintf(b, sizeof b, fmt, v);
  return b;
}

}  // namespace lumetra::test
