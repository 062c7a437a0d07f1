// Helpers shared by the test programs: temporary files, a scripted user, independent date
// arithmetic and builders for small recordings of every format.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "ingest/convert.h"
#include "ingest/line_reader.h"
#include "ingest/open.h"
#include "ingest/parsers.h"
#include "store/store.h"
#include "store/user_interface.h"

namespace lumetra::test {

// One double-byte character as the devices write their labels; the line reader turns it
// into a single "?".
inline const std::string kWide = "\x82\xA0";

inline std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

inline std::string Join(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ',';
    out += fields[i];
  }
  return out;
}

// The devices end every line with CR LF.
inline std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/lumetra-test-XXXXXX";
    const char* p = mkdtemp(tmpl);
    if (!p) throw std::runtime_error("mkdtemp failed");
    path_ = p;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }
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

struct Message {
  std::string title, text;
};

// Answers like the batch command does, but keeps the messages for the test to read.
class RecordingUi : public UserInterface {
 public:
  void ShowMessage(std::string_view title, std::string_view text) override {
    messages.push_back({std::string(title), std::string(text)});
  }
  std::vector<Message> messages;
};

// Days since 1899-12-30 from the proleptic Gregorian calendar, worked out here so that the
// code under test is not its own reference.
inline long DaysFromCivil(long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}
inline double Seconds(int h, int m, int s) { return (h * 3600 + m * 60 + s) / 86400.0; }
inline double DateTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return static_cast<double>(DaysFromCivil(y, mo, d) - DaysFromCivil(1899, 12, 30)) + Seconds(h, mi, s);
}
// Date-times built by different but sound routes may differ in the last bits.
constexpr double kDateTol = 1e-9;

// Reads `text` into LineBuff through the real line reader, so that the buffer and everything
// the reader keeps about the line agree (at most 511 characters are kept).
inline void SetLine(std::string_view text) {
  static TempDir dir;
  static int serial = 0;
  const std::string path = dir.Write("line" + std::to_string(serial++ % 2) + ".txt", std::string(text) + "\n");
  LineFile f;
  if (!f.Open(path)) throw std::runtime_error("cannot reopen " + path);
  ReadLine(f);
}

// A clean store with the line counter at 0, as right after the reset at Open.
inline void FreshOpen() {
  ResetStoreToProgramStart();
  ResetStoreForOpen();
}

// Interprets `text` as a header candidate (ln 0).
inline bool Header(std::string_view text) {
  LineBuff.ln = 0;
  SetLine(text);
  return GetColumn();
}

// Interprets `text` as the line with counter `ln` of a measurement file of `device_type`.
inline bool ParserLine(int device_type, int ln, std::string_view text) {
  IsProcFile = false;
  DeviceType = device_type;
  LineBuff.ln = ln;
  SetLine(text);
  return GetColumn();
}

// A data row of n empty fields whose fields the test fills by index.
struct Row {
  explicit Row(int n) : f(static_cast<std::size_t>(n)) {}
  Row& Set(int i, std::string v) {
    f.at(static_cast<std::size_t>(i)) = std::move(v);
    return *this;
  }
  std::string str() const { return Join(f); }
  operator std::string() const { return str(); }
  std::vector<std::string> f;
};

// Fills fields [from, to) with "<index>.5", so every column carries a value that names it and
// is exact as a float.
inline Row& NumberFields(Row& r, int from, int to) {
  for (int i = from; i < to; ++i) r.Set(i, std::to_string(i) + ".5");
  return r;
}
inline float FieldValue(int i) { return static_cast<float>(i) + 0.5f; }
inline float PercentOf(float v) { return v / 100.0f; }

// --- Wearable device ---------------------------------------------------------------------

inline std::string Two(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

// The wearable start line: double-byte labels, then the date and time with a double-byte
// unit after every part.
inline std::string WearableStartLine(int y, int mo, int d, int h, int mi, int s) {
  const std::string& w = kWide;
  return w + w + "," + w + w + "," + w + w + ",," + w + w + w + w + "," + std::to_string(y) + w + "," +
         Two(mo) + w + Two(d) + w + "," + Two(h) + w + Two(mi) + w + Two(s) + w;
}

inline std::string WearableChannelLine() { return "ch,a,b,c,d,e,f,g,h,i,j,Kq70"; }

inline std::vector<std::string> WearableHeader(int ch, int period) {
  return {WearableStartLine(2021, 3, 4, 5, 6, 7), kWide + kWide + ",device", WearableChannelLine(),
          std::to_string(ch) + "," + std::to_string(period),
          "EVENT,TIME,SEQ,GX,GY,GZ,OXY,DXY,TOT,OXY4,DXY4,X,STO2,Y"};
}

// A wearable data row (14 fields) with its time and sequence number; other fields empty.
inline Row WearableRow(int seq, std::string time = "0:00:00") {
  Row r(14);
  r.Set(1, std::move(time)).Set(2, std::to_string(seq));
  return r;
}

inline std::string WearableText(int ch, int period, const std::vector<std::string>& rows) {
  auto lines = WearableHeader(ch, period);
  lines.insert(lines.end(), rows.begin(), rows.end());
  return Lines(lines);
}

// --- Models 1 to 4 -------------------------------------------------------------------------

inline constexpr int kModel1Fields = 43;
inline constexpr int kModel2Fields = 47;
inline constexpr int kModel3Fields = 17;

inline std::vector<std::string> Model1Header() {
  return {"START 2021/03/04 05:06:07,RATE,100,", "END 2021/03/04 06:06:07", "CH1,CH2,CH3,CH4",
          Row(kModel1Fields).Set(0, "TIME").Set(1, "SEQ")};
}
inline std::vector<std::string> Model2Header(std::string id = "Kq702X") {
  return {"S/N," + id + ",RATE,200", "START 2021/03/04 05:06:07", "END 2021/03/04 06:06:07",
          "CH1,CH2,CH3,CH4,CH5", Row(kModel2Fields).Set(0, "TIME")};
}
inline std::vector<std::string> Model3Header(std::string id = "Kq703") {
  return {"S/N," + id + ",RATE,100", "START 2021/03/04 05:06:07", "END 2021/03/04 06:06:07", "CH1,CH2",
          Row(kModel3Fields).Set(0, "TIME")};
}

// A model data row of `n` fields with its time and sequence number; other fields empty.
inline Row ModelRow(int n, int seq, std::string time = "0:00:00") {
  Row r(n);
  r.Set(0, std::move(time)).Set(1, std::to_string(seq));
  return r;
}

inline std::string WithRows(std::vector<std::string> header, const std::vector<std::string>& rows) {
  header.insert(header.end(), rows.begin(), rows.end());
  return Lines(header);
}

// --- Loading -----------------------------------------------------------------------------

// Writes `content` to a temporary file and opens it as File > Open would.
inline OpenResult OpenText(const std::string& content, RecordingUi& ui) {
  TempDir dir;
  return OpenRecording(dir.Write("rec.csv", content), ui);
}

inline std::vector<std::int32_t> MarkRow(const std::int32_t (&table)[kEvents][kMarkSlots], int n) {
  std::vector<std::int32_t> out;
  for (int s = 0; s < kMarkSlots && table[n][s] >= 0; ++s) out.push_back(table[n][s]);
  return out;
}

}  // namespace lumetra::test
