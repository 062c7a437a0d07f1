// Small recordings of every format, written field by field: the header lines once, and rows
// either as named samples, as rows of fields filled by index, or as numbered rows.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "files.h"

namespace lumetra::test {

// One double-byte character as the devices write their labels; the line reader turns it
// into a single "?".
inline const std::string kWide = "\x82\xA0";

inline std::string Two(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

// Elapsed time `i` seconds into the recording as the devices write it.
inline std::string Clock(int i) {
  return std::to_string(i / 3600) + ":" + Two(i / 60 % 60) + ":" + Two(i % 60);
}

// Shortest text that reads back as exactly this float.
inline std::string Num(float v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.9g", static_cast<double>(v));
  return b;
}

// --- Header lines ----------------------------------------------------------------------------

struct StartAt {
  int y = 2021, mo = 3, d = 4, h = 5, mi = 6, s = 7;
};

// The wearable start line: double-byte labels, then the date and time with a double-byte
// unit after every part.
inline std::string WearableStartLine(int y, int mo, int d, int h, int mi, int s) {
  const std::string& w = kWide;
  return w + w + "," + w + w + "," + w + w + ",," + w + w + w + w + "," + std::to_string(y) + w +
         "," + Two(mo) + w + Two(d) + w + "," + Two(h) + w + Two(mi) + w + Two(s) + w;
}

inline std::string WearableChannelLine() { return "ch,a,b,c,d,e,f,g,h,i,j,Kq70"; }

inline std::vector<std::string> WearableHeader(int ch, int period, StartAt at = {},
                                               const std::string& device = "device") {
  return {WearableStartLine(at.y, at.mo, at.d, at.h, at.mi, at.s), kWide + kWide + "," + device,
          WearableChannelLine(), std::to_string(ch) + "," + std::to_string(period),
          "EVENT,TIME,SEQ,GX,GY,GZ,OXY,DXY,TOT,OXY4,DXY4,X,STO2,Y"};
}

inline constexpr int kModel1Fields = 43;
inline constexpr int kModel2Fields = 47;
inline constexpr int kModel3Fields = 17;

// The column-title line: TIME, SEQ when `seq`, and empty titles up to `fields`.
inline std::string ColumnTitles(int fields, bool seq = true) {
  std::vector<std::string> f(static_cast<std::size_t>(fields));
  f[0] = "TIME";
  if (seq) f[1] = "SEQ";
  return Join(f);
}

inline const std::string kEnd = "2021/03/04 06:06:07";

inline std::vector<std::string> Model1Header(const std::string& end = kEnd) {
  return {"START 2021/03/04 05:06:07,RATE,100,", "END " + end, "CH1,CH2,CH3,CH4",
          ColumnTitles(kModel1Fields)};
}
inline std::vector<std::string> Model2Header(const std::string& id = "Kq702X",
                                             bool seq_title = false) {
  return {"S/N," + id + ",RATE,200", "START 2021/03/04 05:06:07", "END " + kEnd,
          "CH1,CH2,CH3,CH4,CH5", ColumnTitles(kModel2Fields, seq_title)};
}
inline std::vector<std::string> Model3Header(const std::string& id = "Kq703",
                                             const std::string& end = kEnd,
                                             bool seq_title = false) {
  return {"S/N," + id + ",RATE,100", "START 2021/03/04 05:06:07", "END " + end, "CH1,CH2",
          ColumnTitles(kModel3Fields, seq_title)};
}

inline std::string WithRows(std::vector<std::string> header, const std::vector<std::string>& rows) {
  header.insert(header.end(), rows.begin(), rows.end());
  return Lines(header);
}

// --- Rows of fields filled by index ---------------------------------------------------------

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

// A wearable data row (14 fields) with its time and sequence number; other fields empty.
inline Row WearableRow(int seq, std::string time = "0:00:00") {
  Row r(14);
  r.Set(1, std::move(time)).Set(2, std::to_string(seq));
  return r;
}

inline std::string WearableText(int ch, int period, const std::vector<std::string>& rows) {
  return WithRows(WearableHeader(ch, period), rows);
}

// A model data row of `n` fields with its time and sequence number; other fields empty.
inline Row ModelRow(int n, int seq, std::string time = "0:00:00") {
  Row r(n);
  r.Set(0, std::move(time)).Set(1, std::to_string(seq));
  return r;
}

// --- Rows of named samples ------------------------------------------------------------------

// The values of one channel in one row, as the devices write them (StO2 in percent).
struct Ch {
  float ox = 0, dx = 0, to = 0, sto2 = 0, ox4 = 0, dx4 = 0;
  bool err1 = false, err2 = false;
};

struct Sample {
  int seq = 0;
  std::string time = "0:00:00";
  std::string event;
  float gx = 0, gy = 0, gz = 0;
  std::vector<Ch> ch;  // channels in file order (one for the wearable device)
};

// What the store holds for a StO2 percentage written in a file.
inline float StoredPercent(float pct) { return pct / 100.0f; }

inline std::string WearableRow(const Sample& r) {
  const Ch c = r.ch.empty() ? Ch{} : r.ch[0];
  return Join({r.event, r.time, std::to_string(r.seq), Num(r.gx), Num(r.gy), Num(r.gz), Num(c.ox),
               Num(c.dx), Num(c.to), Num(c.ox4), Num(c.dx4), "0", Num(c.sto2), "0"});
}

inline std::string WearableFile(int ch, int period, const std::vector<Sample>& rows,
                                StartAt at = {}) {
  std::vector<std::string> lines = WearableHeader(ch, period, at, "WEARABLE");
  for (const Sample& r : rows) lines.push_back(WearableRow(r));
  return Lines(lines);
}

// Row of a model file: fields 0..6 as all models write them, then a group of fields per channel.
inline std::vector<std::string> ModelRowStart(const Sample& r) {
  return {r.time, std::to_string(r.seq), "", Num(r.gx), Num(r.gy), Num(r.gz), r.event};
}

inline Ch ChannelOf(const Sample& r, int c) {
  return c < static_cast<int>(r.ch.size()) ? r.ch[static_cast<std::size_t>(c)] : Ch{};
}

// Models 1 and 2 write both error columns and six values a channel; model 1 has an unread
// column between them.
inline std::string TwoGroupModelRow(const Sample& r, int channels, bool unread_column) {
  auto f = ModelRowStart(r);
  for (int c = 0; c < channels; ++c) {
    const Ch v = ChannelOf(r, c);
    f.push_back(v.err1 ? "E" : "");
    f.push_back(v.err2 ? "E" : "");
    if (unread_column) f.push_back("x");
    for (float x : {v.ox, v.dx, v.to, v.sto2, v.ox4, v.dx4}) f.push_back(Num(x));
  }
  return Join(f);
}

inline std::string Model1Row(const Sample& r) { return TwoGroupModelRow(r, 4, true); }
inline std::string Model2Row(const Sample& r) { return TwoGroupModelRow(r, 5, false); }

inline std::string Model3Row(const Sample& r) {
  auto f = ModelRowStart(r);
  for (int c = 0; c < 2; ++c) {
    const Ch v = ChannelOf(r, c);
    for (const std::string& s :
         {std::string(v.err1 ? "E" : ""), Num(v.ox), Num(v.dx), Num(v.to), Num(v.sto2)})
      f.push_back(s);
  }
  return Join(f);
}

inline std::string Model1File(const std::vector<Sample>& rows, const std::string& end = kEnd) {
  std::vector<std::string> lines = Model1Header(end);
  for (const Sample& r : rows) lines.push_back(Model1Row(r));
  return Lines(lines);
}

inline std::string Model2File(const std::vector<Sample>& rows) {
  std::vector<std::string> lines = Model2Header("Kq702A", true);
  for (const Sample& r : rows) lines.push_back(Model2Row(r));
  return Lines(lines);
}

inline std::string Model3File(const std::vector<Sample>& rows, const std::string& id = "Kq703",
                              const std::string& end = kEnd) {
  std::vector<std::string> lines = Model3Header(id, end, true);
  for (const Sample& r : rows) lines.push_back(Model3Row(r));
  return Lines(lines);
}

// `n` rows, one second apart, sequence numbers from 1, every channel's values from `value`.
template <class ValueFn>
std::vector<Sample> Rows(int n, int channels, ValueFn value) {
  std::vector<Sample> out;
  for (int i = 0; i < n; ++i) {
    Sample s;
    s.seq = i + 1;
    s.time = Clock(i);
    for (int c = 0; c < channels; ++c) s.ch.push_back(value(i, c));
    out.push_back(s);
  }
  return out;
}

inline std::vector<Sample> PlainRows(int n, int channels) {
  return Rows(n, channels, [](int i, int c) {
    const float v = static_cast<float>(i + 1) + 0.25f * static_cast<float>(c);
    return Ch{v, -v, 2 * v, 60.5f, v / 2, -v / 2};
  });
}

// --- Numbered rows ---------------------------------------------------------------------------
// (named apart from the sample writers, so that an empty list of rows cannot pick these)

// A wearable recording of channel `ch`: `rows` rows one period apart, values from the row.
inline std::string NumberedWearableFile(int ch, int rows, int period = 100, int start_second = 7) {
  std::vector<std::string> l =
      WearableHeader(ch, period, StartAt{2021, 3, 4, 5, 6, start_second}, "WEARABLE");
  for (int i = 0; i < rows; ++i) {
    const std::string v = std::to_string(i + ch);
    l.push_back("," + Clock(i) + "," + std::to_string(i % 256) + ",0.1,0.2,-0.9," + v + ",-" + v +
                ",2," + v + ",1,0,60.5,0");
  }
  return Lines(l);
}

inline std::string NumberedRowStart(int i) {
  return Clock(i) + "," + std::to_string(i + 1) + ",,0.1,0.2,-0.9,";
}

// Rows begin with time, sequence, an empty field, the accelerations and an empty event field;
// channel c of row i holds i + 1 + c in OXHb, so the channel average tells which channels count.
inline std::string NumberedModel1File(int rows) {
  std::vector<std::string> l = Model1Header();
  for (int i = 0; i < rows; ++i) {
    std::string r = NumberedRowStart(i);
    for (int c = 0; c < 4; ++c) r += ",,,x," + std::to_string(i + 1 + c) + ",-1,2,60.5,1,-1";
    l.push_back(r);
  }
  return Lines(l);
}

inline std::string NumberedModel2File(int rows) {
  std::vector<std::string> l = Model2Header("Kq702A", true);
  for (int i = 0; i < rows; ++i) {
    std::string r = NumberedRowStart(i);
    for (int c = 0; c < 5; ++c) r += ",,," + std::to_string(i + 1 + c) + ",-1,2,60.5,1,-1";
    l.push_back(r);
  }
  return Lines(l);
}

inline std::string NumberedModel3File(int rows, const std::string& id = "Kq703") {
  std::vector<std::string> l = Model3Header(id, kEnd, true);
  for (int i = 0; i < rows; ++i) {
    std::string r = NumberedRowStart(i);
    for (int c = 0; c < 2; ++c) r += ",," + std::to_string(i + 1 + c) + ",-1,2,60.5";
    l.push_back(r);
  }
  return Lines(l);
}

}  // namespace lumetra::test
