/*
 * Builds the batch command's two text views of the loaded store from its global fields: a "Name:
 * value" summary and a CSV of every record. FormatInfo gathers the header fields, the processing
 * condition and both mark tables into one string. WriteDump formats the records itself into a 1
 * MiB buffer and hands it to the caller's write function in pieces, stopping at the first refusal.
 * Numbers go through std::to_chars rather than printf.
 */
#include "cli/report.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <string_view>

#include "store/date_time.h"
#include "store/store.h"

namespace lumetra {

namespace {

// Writes one "NAMEn: a b c" line for each event whose first slot is set. A negative value ends
// that event's list, so slots 5, 9, -1 of event 3 give "StartMark3: 5 9", and an event starting
// with a negative value gives no line.
void AppendMarks(std::string& s, const char* name,
                 const std::int32_t (&table)[kEvents][kMarkSlots]) {
  for (int n = 0; n < kEvents; ++n) {
    if (table[n][0] < 0) continue;
    s += name;
    s += std::to_string(n);
    s += ':';
    for (int k = 0; k < kMarkSlots && table[n][k] >= 0; ++k) {
      s += ' ';
      s += std::to_string(table[n][k]);
    }
    s += '\n';
  }
}

// printf("%.*g") without printf's cost.
char* PutG(char* p, double v, int precision) {
  // Zero is written by hand as "0", or as "-0" for a negative zero, keeping its sign.
  if (v == 0) {
    if (std::signbit(v)) *p++ = '-';
    *p++ = '0';
    return p;
  }
  return std::to_chars(p, p + 40, v, std::chars_format::general, precision).ptr;
}

char* PutInt(char* p, long v) { return std::to_chars(p, p + 24, v).ptr; }

}  // namespace

std::string FormatInfo() {
  std::string s;
  auto line = [&](std::string_view name, const std::string& value) {
    s.append(name).append(": ").append(value).append("\n");
  };
  line("DeviceType", std::to_string(DeviceType));
  line("DeviceID", DeviceID);
  line("ChCount", std::to_string(ChCount));
  line("FileCh", std::to_string(FileCh));
  line("SampleTime", std::to_string(SampleTime));
  line("StartTime", FormatDateTime(StartTime));
  line("EndTime", FormatDateTime(EndTime));
  line("DataCount", std::to_string(DataCount));
  line("IsProcFile", IsProcFile ? "1" : "0");
  line("ZiziApplied", ZiziApplied ? "1" : "0");
  if (IsProcFile) {
    std::string chs;
    for (int c = 0; c < kChannels; ++c)
      if (Condition.ch[c]) chs += static_cast<char>('1' + c);
    // Each selected channel is one digit counting from 1, so channels 0 and 2 give "ch=13".
    line("Condition", "source=" + Condition.source +
                          " dispmode=" + std::to_string(Condition.dispmode) +
                          " mode=" + std::to_string(Condition.mode) +
                          " ave=" + std::to_string(Condition.ave) + " ch=" + chs);
  }
  AppendMarks(s, "StartMark", StartMark);
  AppendMarks(s, "EndMark", EndMark);
  return s;
}

bool WriteDump(const WriteFn& write) {
  std::string header = "index,time,seq,gx,gy,gz";
  for (int b = 0; b < kBlocks; ++b) {
    const std::string prefix = ",b" + std::to_string(b) + "_";
    header += prefix + "flag";
    for (int v = 0; v < kSeries; ++v) header += prefix + "v" + std::to_string(v);
  }
  header += '\n';
  if (!write(header.data(), header.size())) return false;

  // The longest record: every number at its longest ("%.17g" of a double is at most 24
  // characters, "%.9g" of a float 15, an integer 20), reserved whole before each record.
  constexpr std::size_t kNumberMax = 24;
  // The six leading fields, then each block's flag and its kSeries values, each with its
  // separator, and the final newline.
  constexpr std::size_t kRecordMax =
      6 * (kNumberMax + 1) + kBlocks * (kNumberMax + 1 + kSeries * (kNumberMax + 1)) + 1;
  constexpr std::size_t kChunk = 1 << 20;
  auto buf = std::make_unique<char[]>(kChunk);
  char* p = buf.get();
  for (std::int32_t i = 0; i < DataCount; ++i) {
    const DATA_TYPE& r = DataBuf[i];
    p = PutInt(p, i);
    *p++ = ',';
    p = PutG(p, r.time, 17);
    *p++ = ',';
    p = PutInt(p, r.seq);
    for (float g : {r.gx, r.gy, r.gz}) {
      *p++ = ',';
      p = PutG(p, g, 9);
    }
    for (const CH_DATA_TYPE& b : r.block) {
      *p++ = ',';
      p = PutInt(p, b.flag);
      for (float v : b.val) {
        *p++ = ',';
        p = PutG(p, v, 9);
      }
    }
    *p++ = '\n';
    // Flushing as soon as less than one longest record is left means the next record always fits,
    // so the loop writes without bounds checks.
    if (static_cast<std::size_t>(p - buf.get()) > kChunk - kRecordMax) {
      const std::size_t n = static_cast<std::size_t>(p - buf.get());
      if (!write(buf.get(), n)) return false;
      p = buf.get();
    }
  }
  const std::size_t n = static_cast<std::size_t>(p - buf.get());
  // The rest is handed over even when empty: with no records, write gets a size of zero.
  return write(buf.get(), n);
}

}  // namespace lumetra
