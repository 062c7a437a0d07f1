// Shared pieces of the command tests: a clean program state, a scripted user, temporary
// folders and writers of small recordings of every format.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ingest/open_command.h"
#include "test_util.h"
#include "processing/signals.h"
#include "store/controls.h"
#include "store/store.h"
#include "store/user_interface.h"
#include "store/view_state.h"

namespace lumetra::cmdtest {

// --- Files --------------------------------------------------------------------------------

using TempDir = test::TempDir;

inline std::string ReadBytes(const std::string& path) {
  // Binary mode keeps CR LF as written. A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lines of a text whose lines end with `eol`; the text must end with it too.
inline std::vector<std::string> SplitLines(const std::string& text, std::string_view eol = "\r\n") {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find(eol, at);
    // A trailing fragment without eol gets a marker, so a comparison shows the missing line end
    // instead of passing. Example: "a\r\nb" gives {"a", "b<no line end>"}, and empty text gives no
    // lines.
    if (end == std::string::npos) {
      out.push_back(text.substr(at) + "<no line end>");
      break;
    }
    out.push_back(text.substr(at, end - at));
    // The search resumes past the whole eol, so a two-byte "\r\n" is never split.
    at = end + eol.size();
  }
  return out;
}

// The line is split at every comma, with no quoting. Two commas in a row give an empty field, and
// an empty line gives one empty field.
inline std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : line) {
    if (c == ',') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

inline std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // The separator goes only between parts, so one part comes back unchanged and no parts give
    // "".
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// The devices end their lines with CR LF, like Save.
inline std::string CrLf(const std::vector<std::string>& lines) {
  // The last line also gets its CR LF, which SplitLines requires of every line.
  return Join(lines, "\r\n") + "\r\n";
}

inline std::string Printf(const char* fmt, double v) {
  char b[512];
  // snprintf truncates anything past 511 characters, so the buffer cannot overflow.
  std::snprintf(b, sizeof b, fmt, v);
  return b;
}

// --- The user ----------------------------------------------------------------------------

struct Message {
  std::string title, text;
  // The defaulted == compares title and text, which lets whole vectors of messages be checked with
  // EXPECT_EQ. The << below prints them when a check fails.
  bool operator==(const Message&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Message& m) {
  return os << m.title << ": " << m.text;
}

// Answers the dialogs from scripts and keeps what the command showed and asked.
class ScriptedUi : public UserInterface {
 public:
  void ShowMessage(std::string_view title, std::string_view text) override {
    messages.push_back({std::string(title), std::string(text)});
  }
  // Each open dialog takes the next scripted path. An empty queue or a nullopt entry acts as a
  // cancelled dialog.
  std::optional<std::string> ChooseOpenFile() override { return Next(open_files); }
  std::optional<std::string> ChooseSaveFile() override {
    // Save dialogs are counted even when their queue is empty, so a test can see that a dialog was
    // shown.
    ++save_dialogs;
    return Next(save_files);
  }
  // Every question is kept in order. Once the scripted answers run out, the answer is No.
  bool AskYesNo(std::string_view title, std::string_view text) override {
    questions.push_back({std::string(title), std::string(text)});
    if (answers.empty()) return false;
    const bool a = answers.front();
    answers.pop_front();
    return a;
  }
  void Repaint(unsigned graphs) override {
    // The graph bits of all repaints are ORed together, and the calls are counted separately.
    repainted |= graphs;
    ++repaints;
  }

  std::deque<std::optional<std::string>> open_files, save_files;
  std::deque<bool> answers;
  std::vector<Message> messages, questions;
  unsigned repainted = 0;
  int repaints = 0;
  int save_dialogs = 0;

 private:
  // Pops and returns the front entry, or nullopt when none are left.
  static std::optional<std::string> Next(std::deque<std::optional<std::string>>& q) {
    if (q.empty()) return std::nullopt;
    auto v = q.front();
    q.pop_front();
    return v;
  }
};

// --- Program state -----------------------------------------------------------------------

// The program as just started, with the window at its designed width.
inline void ResetProgram() {
  // Every global the commands read or write goes back to its start value, so no test sees
  // another's channels, cursor, scroll or status text.
  ResetStoreToProgramStart();
  Controls = CONTROLS_TYPE{};
  SelCh = 0;
  ZiziReady = false;
  DerivedSignalsWanted = true;
  AverageRecomputePending = false;
  DispWidth = kDesignDispWidth;
  SamplesPerPixel = 1;
  MaxSamplesPerPixel = 1;
  TimeGrid = 0;
  CursorIndex = -1;
  VertOffset = 0;
  StatusBarText.clear();
  ScrollState = SCROLLBAR_STATE{};
}

class CommandTest : public ::testing::Test {
 protected:
  // The reset runs both before and after each test, so a test's leftovers reach neither the next
  // test nor other suites linked into the same binary.
  void SetUp() override { ResetProgram(); }
  void TearDown() override { ResetProgram(); }
};

// --- Recordings --------------------------------------------------------------------------

// Shortest text that reads back as exactly this float.
inline std::string Num(float v) {
  char b[64];
  // Nine significant digits are enough to bring any float back exactly. For example, 0.1f prints
  // as "0.100000001".
  std::snprintf(b, sizeof b, "%.9g", static_cast<double>(v));
  return b;
}

// The values of one channel in one row, as the devices write them (StO2 in percent).
struct Ch {
  // The values default to zero, and err1 and err2 are written only by the model rows. The wearable
  // rows have no error columns.
  float ox = 0, dx = 0, to = 0, sto2 = 0, ox4 = 0, dx4 = 0;
  bool err1 = false, err2 = false;
};

struct Sample {
  int seq = 0;
  std::string time = "0:00:00";
  std::string event;
  float gx = 0, gy = 0, gz = 0;
  // An empty ch vector is allowed; the row writers put zeros in for every missing channel.
  std::vector<Ch> ch;  // channels in file order (one for the wearable device)
};

// What the store holds for a StO2 percentage written in a file.
inline float StoredPercent(float pct) { return pct / 100.0f; }

// A double-byte character, as the devices write their Japanese labels; read as one "?".
inline const std::string kWide = "\x82\xA0";

inline std::string Two(int v) {
  char b[16];
  // Pads to two digits, so 7 becomes "07".
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

inline std::string WearableStartLine(int y, int mo, int d, int h, int mi, int s) {
  const std::string& w = kWide;
  // The start line is label fields made of kWide pairs, then the year, month and day, and hour,
  // minute and second. Each of these numbers is followed by kWide.
  return w + w + "," + w + w + "," + w + w + ",," + w + w + w + w + "," + std::to_string(y) + w +
         "," + Two(mo) + w + Two(d) + w + "," + Two(h) + w + Two(mi) + w + Two(s) + w;
}

struct StartAt {
  // The defaults equal the start time written by the model files below, so files built with them
  // count as measured together.
  int y = 2021, mo = 3, d = 4, h = 5, mi = 6, s = 7;
};

inline std::string WearableRow(const Sample& r) {
  // Only the first channel is written. The fourteen fields follow the column titles of
  // WearableFile, with the unnamed X and Y columns written as "0".
  const Ch c = r.ch.empty() ? Ch{} : r.ch[0];
  return Join({r.event, r.time, std::to_string(r.seq), Num(r.gx), Num(r.gy), Num(r.gz), Num(c.ox),
               Num(c.dx), Num(c.to), Num(c.ox4), Num(c.dx4), "0", Num(c.sto2), "0"},
              ",");
}

inline std::string WearableFile(int ch, int period, const std::vector<Sample>& rows,
                                StartAt at = {}) {
  std::vector<std::string> lines = {WearableStartLine(at.y, at.mo, at.d, at.h, at.mi, at.s),
                                    kWide + kWide + ",WEARABLE", "ch,a,b,c,d,e,f,g,h,i,j,Kq70",
                                    std::to_string(ch) + "," + std::to_string(period),
                                    "EVENT,TIME,SEQ,GX,GY,GZ,OXY,DXY,TOT,OXY4,DXY4,X,STO2,Y"};
  for (const Sample& r : rows) lines.push_back(WearableRow(r));
  return CrLf(lines);
}

// Row of a model file: fields 0..6 as all models write them, then `group` fields per channel.
inline std::vector<std::string> ModelRowStart(const Sample& r) {
  // Seven fields, with field 2 always empty and the event last.
  return {r.time, std::to_string(r.seq), "", Num(r.gx), Num(r.gy), Num(r.gz), r.event};
}

inline std::string Model1Row(const Sample& r) {
  auto f = ModelRowStart(r);
  // Four channels of nine fields plus the seven leading fields make 43, matching ColumnTitles(43)
  // in Model1File.
  for (int c = 0; c < 4; ++c) {
    const Ch v = c < static_cast<int>(r.ch.size()) ? r.ch[static_cast<std::size_t>(c)] : Ch{};
    for (const std::string& s :
         {std::string(v.err1 ? "E" : ""), std::string(v.err2 ? "E" : ""), std::string("x"),
          Num(v.ox), Num(v.dx), Num(v.to), Num(v.sto2), Num(v.ox4), Num(v.dx4)})
      f.push_back(s);
  }
  return Join(f, ",");
}

inline std::string Model2Row(const Sample& r) {
  auto f = ModelRowStart(r);
  // Five channels of eight fields plus seven make 47, as in Model2File's titles.
  for (int c = 0; c < 5; ++c) {
    const Ch v = c < static_cast<int>(r.ch.size()) ? r.ch[static_cast<std::size_t>(c)] : Ch{};
    for (const std::string& s :
         {std::string(v.err1 ? "E" : ""), std::string(v.err2 ? "E" : ""), Num(v.ox), Num(v.dx),
          Num(v.to), Num(v.sto2), Num(v.ox4), Num(v.dx4)})
      f.push_back(s);
  }
  return Join(f, ",");
}

inline std::string Model3Row(const Sample& r) {
  auto f = ModelRowStart(r);
  // Two channels of five fields plus seven make 17, as in Model3File.
  for (int c = 0; c < 2; ++c) {
    const Ch v = c < static_cast<int>(r.ch.size()) ? r.ch[static_cast<std::size_t>(c)] : Ch{};
    for (const std::string& s :
         {std::string(v.err1 ? "E" : ""), Num(v.ox), Num(v.dx), Num(v.to), Num(v.sto2)})
      f.push_back(s);
  }
  return Join(f, ",");
}

inline std::string ColumnTitles(int fields) {
  // Only TIME and SEQ are named; the other titles stay empty, and fields must be at least 2.
  std::vector<std::string> f(static_cast<std::size_t>(fields));
  f[0] = "TIME";
  f[1] = "SEQ";
  return Join(f, ",");
}

inline std::string Model1File(const std::vector<Sample>& rows,
                              std::string end = "2021/03/04 06:06:07") {
  // This model gives its rate on the START line, and end lets tests vary the END line.
  std::vector<std::string> lines = {"START 2021/03/04 05:06:07,RATE,100,", "END " + end,
                                    "CH1,CH2,CH3,CH4", ColumnTitles(43)};
  for (const Sample& r : rows) lines.push_back(Model1Row(r));
  return CrLf(lines);
}

inline std::string Model2File(const std::vector<Sample>& rows) {
  // Unlike model 1, this header begins with a serial and rate line, and has five channel names.
  std::vector<std::string> lines = {"S/N,Kq702A,RATE,200", "START 2021/03/04 05:06:07",
                                    "END 2021/03/04 06:06:07", "CH1,CH2,CH3,CH4,CH5",
                                    ColumnTitles(47)};
  for (const Sample& r : rows) lines.push_back(Model2Row(r));
  return CrLf(lines);
}

inline std::string Model3File(const std::vector<Sample>& rows, std::string id = "Kq703",
                              std::string end = "2021/03/04 06:06:07") {
  // id goes into the serial line, so tests can give the file another serial.
  std::vector<std::string> lines = {"S/N," + id + ",RATE,100", "START 2021/03/04 05:06:07",
                                    "END " + end, "CH1,CH2", ColumnTitles(17)};
  for (const Sample& r : rows) lines.push_back(Model3Row(r));
  return CrLf(lines);
}

// `n` rows, one second apart, sequence numbers from 1, every channel's values from `value`.
template <class ValueFn>
std::vector<Sample> Rows(int n, int channels, ValueFn value) {
  std::vector<Sample> out;
  for (int i = 0; i < n; ++i) {
    Sample s;
    s.seq = i + 1;
    // Row i is i seconds in, as h:mm:ss; for example, i = 3661 gives "1:01:01".
    s.time = std::to_string(i / 3600) + ":" + Two(i / 60 % 60) + ":" + Two(i % 60);
    for (int c = 0; c < channels; ++c) s.ch.push_back(value(i, c));
    out.push_back(s);
  }
  return out;
}

inline std::vector<Sample> PlainRows(int n, int channels) {
  return Rows(n, channels, [](int i, int c) {
    // Every value is unique per row and channel. Row 0, channel 1 gives 1.25, -1.25, 2.5, 60.5,
    // 0.625, -0.625.
    const float v = static_cast<float>(i + 1) + 0.25f * static_cast<float>(c);
    return Ch{v, -v, 2 * v, 60.5f, v / 2, -v / 2};
  });
}

// Opens `content` as File > Open would, from a file named `name` in `dir`.
inline OpenResult OpenText(const TempDir& dir, const std::string& name, const std::string& content,
                           ScriptedUi& ui) {
  // The content is first written to dir/name, and the command then opens that path.
  return OpenCommand(dir.Write(name, content), ui);
}

}  // namespace lumetra::cmdtest
