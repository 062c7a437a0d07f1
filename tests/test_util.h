// Helpers of the core's test programs: independent date arithmetic and single lines fed
// through the real line reader; the shared support layer besides.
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
#include "support/files.h"
#include "support/program.h"
#include "support/recordings.h"
#include "support/scripted_ui.h"

namespace lumetra::test {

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
  return static_cast<double>(DaysFromCivil(y, mo, d) - DaysFromCivil(1899, 12, 30)) +
         Seconds(h, mi, s);
}
// Date-times built by different but sound routes may differ in the last bits.
constexpr double kDateTol = 1e-9;

// Reads `text` into LineBuff through the real line reader, so that the buffer and everything
// the reader keeps about the line agree (at most 511 characters are kept).
inline void SetLine(std::string_view text) {
  static TempDir dir;
  static int serial = 0;
  const std::string path =
      dir.Write("line" + std::to_string(serial++ % 2) + ".txt", std::string(text) + "\n");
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

// --- Loading -----------------------------------------------------------------------------

// Writes `content` to a temporary file and opens it as File > Open would.
inline OpenResult OpenText(const std::string& content, ScriptedUi& ui) {
  TempDir dir;
  return OpenRecording(dir.Write("rec.csv", content), ui);
}

inline std::vector<std::int32_t> MarkRow(const std::int32_t (&table)[kEvents][kMarkSlots], int n) {
  std::vector<std::int32_t> out;
  for (int s = 0; s < kMarkSlots && table[n][s] >= 0; ++s) out.push_back(table[n][s]);
  return out;
}

}  // namespace lumetra::test
