/*
 * Reads and writes the exchange files as lines of space- or tab-separated decimals. ForEachRow
 * parses each line into exactly `fields` numbers, hands them to a callback and stops at the first
 * bad line. AppendLine formats one row. OutputFile remembers a failed write until Close reports
 * it.
 */
#include "exchange_files.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace vidav {

namespace {

// Lets the input file close on every return from ForEachRow.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

bool IsSeparator(char c) { return c == ' ' || c == '\t'; }

// The numbers of one line; false with a message when it is not `fields` decimal numbers.
bool ParseLine(const char* p, const char* end, int fields, double* out, std::string& why) {
  int count = 0;
  while (true) {
    while (p < end && IsSeparator(*p)) ++p;
    if (p == end) break;
    const char* start = p;
    while (p < end && !IsSeparator(*p)) ++p;
    // This is checked before the extra token is parsed, so one number too many reports "more than
    // N numbers".
    if (count == fields) {
      why = "more than " + std::to_string(fields) + " numbers";
      return false;
    }
    double v = 0;
    const auto r = std::from_chars(start, p, v);
    // The token must be consumed whole: for "1.5x" the parse stops at 'x' and fails. A parsed
    // "inf" or "nan" is rejected by isfinite.
    if (r.ec != std::errc() || r.ptr != p || !std::isfinite(v)) {
      why = "\"" + std::string(start, p) + "\" is not a number";
      return false;
    }
    out[count++] = v;
  }
  if (count != fields) {
    why = std::to_string(count) + " numbers instead of " + std::to_string(fields);
    return false;
  }
  return true;
}

}  // namespace

bool ForEachRow(const std::string& path, const std::string& name, int fields,
                const std::function<void(const double*)>& row, Failure& failure) {
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    failure = {kInputMissing, "cannot open " + name};
    return false;
  }
  std::vector<double> values(static_cast<std::size_t>(fields));
  char* line = nullptr;
  std::size_t cap = 0;
  long number = 0;
  bool ok = true;
  for (ssize_t len; (len = ::getline(&line, &cap, f.get())) >= 0;) {
    ++number;
    const char* end = line + len;
    // Stripping LF and then CR accepts CR LF, LF and a last line with no ending.
    if (end > line && end[-1] == '\n') --end;
    if (end > line && end[-1] == '\r') --end;
    std::string why;
    if (!ParseLine(line, end, fields, values.data(), why)) {
      failure = {kInputMalformed, name + " line " + std::to_string(number) + ": " + why};
      ok = false;
      break;
    }
    row(values.data());
  }
  std::free(line);
  // getline returns -1 both at the end and on an error, so ferror tells the two apart.
  if (ok && std::ferror(f.get())) {
    failure = {kInputMissing, "cannot read " + name};
    ok = false;
  }
  // An empty file reads no lines and fails here.
  if (ok && number == 0) {
    failure = {kInputMalformed, name + " holds no rows"};
    ok = false;
  }
  return ok;
}

void AppendLine(std::string& out, const double* values, int count) {
  // The largest double, about 1.8e308, has 309 integer digits; with sign, point and four decimals
  // it needs about 315 characters.
  char buf[400];  // the longest double in fixed notation
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ' ';
    const auto r = std::to_chars(buf, buf + sizeof buf, values[i], std::chars_format::fixed, 4);
    out.append(buf, r.ptr);
  }
  out += "\r\n";
}

OutputFile::~OutputFile() {
  if (f_) std::fclose(f_);
}

bool OutputFile::Open() {
  f_ = std::fopen(path_.c_str(), "wb");
  return f_ != nullptr;
}

void OutputFile::Write(const std::string& text) {
  // After the first short write, later text is dropped and Close reports false.
  if (!f_ || failed_) return;
  if (std::fwrite(text.data(), 1, text.size(), f_) != text.size()) failed_ = true;
}

bool OutputFile::Close() {
  if (!f_) return false;
  // fclose flushes the buffer, so a failure there also counts.
  const bool ok = std::fclose(f_) == 0 && !failed_;
  f_ = nullptr;
  return ok;
}

}  // namespace vidav
