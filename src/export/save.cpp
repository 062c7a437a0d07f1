/*
 * Writes the loaded recording as a comma-separated result file. The header lines come from the
 * display controls and the recording header, followed by one CRLF-ended row per record, with a
 * "---,LOST" line wherever sequence numbers do not follow on. SaveResultFile first checks the
 * header values, then opens a ReplaceFile. WriteContents fills rows into a 1 MiB buffer, flushed
 * whenever less than one longest row is left, and the file is committed only once every row is
 * written and storable. EventWriter keeps per-event positions from row to row, so rows must be put
 * in ascending order. Failures are shown through the UserInterface.
 */
#include "export/save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "export/number_format.h"
#include "export/replace_file.h"
#include "export/save_layout.h"
#include "processing/signals.h"
#include "store/controls.h"
#include "store/date_time.h"
#include "store/paths.h"
#include "store/store.h"

namespace lumetra {

namespace {

// 7-bit text: every other character (a UTF-8 sequence counts as one) becomes "?", and so do
// the characters that would end the field or the line (in a file name of the user's).
std::string Ascii(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += c < 0x20 || c == ',' || c == 0x7F ? '?' : static_cast<char>(c);
      ++i;
      continue;
    }
    out += '?';
    // Sequence length from the lead byte; a stray continuation byte (0x80 to 0xBF) counts as one.
    std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    std::size_t k = 1;
    // Stops at the first byte that is not a continuation, so a cut-short sequence consumes only
    // its valid bytes; "é" (C3 A9) becomes a single "?".
    while (k < len && i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80)
      ++k;
    i += k;
  }
  return out;
}

char* PutDateTime(char* p, double dt) {
  const DateTimeParts d = DecodeDateTime(dt);
  char buf[64];
  // HeaderRefusal keeps the year within 1 to 9999, so n is 19 here.
  const int n = std::snprintf(buf, sizeof buf, "%4d/%.2d/%.2d %.2d:%.2d:%.2d", d.year, d.month,
                              d.day, d.hour, d.minute, d.second);
  // No terminator is copied: the caller's buffer must hold n characters past p, and the returned
  // end pointer marks the text.
  std::memcpy(p, buf, static_cast<std::size_t>(n));
  return p + n;
}

std::string HeaderLines(const Layout& l) {
  const CONTROLS_TYPE& w = Controls;
  std::string s = "SOURCE," + Ascii(BaseName(w.OpenFileName));
  s += l.average ? ",ADD," : ",COMP,";
  s += l.differential ? "DIFF," : "NORM,";
  // Item index i stands for 2i+1, so index 2 writes "5".
  s += std::to_string(std::clamp(w.AveComboBox, 0, kAveItemCount - 1) * 2 + 1) + ",CH";
  for (int c = 0; c < std::min(ChCount, kChannels); ++c)
    if (l.average ? ChOn[c] : w.ChCheckBoxes[c].enabled) s += static_cast<char>('1' + c);
  s += "\r\nS/N," + Ascii(DeviceID) + ",RATE," + std::to_string(SampleTime) + "\r\n";
  char buf[128];
  // strcpy returns buf, and +6 skips the six-character prefix; "END   " is padded to six as well
  // so both dates line up.
  s.append(buf, PutDateTime(std::strcpy(buf, "START ") + 6, StartTime));
  s += "\r\n";
  s.append(buf, PutDateTime(std::strcpy(buf, "END   ") + 6, EndTime));
  s += "\r\n";
  static constexpr const char* kTitles = ",ERROR,OXHb-35[mM],DXHb-35[mM],TOHb-35[mM],Sto2-35[%]";
  const char* ext_titles = l.ext == Extension::kZizi
                               ? ",OXHb-CF[mM],DXHb-CF[mM],OXHb-CS[mM],DXHb-CS[mM]"
                           : l.ext == Extension::kSecondPair ? ",ERROR,OXHb-4[mM],DXHb-4[mM]"
                                                             : "";
  if (l.average) {
    // ADD sits above the single group's ERROR column, after the six leading columns.
    s += ",,,,,,ADD\r\n";
  } else {
    // One group spans 5 columns (ERROR and four values), plus 3 with the second pair or 4 with
    // ZIZI. The commas put each "CHn" above its group's ERROR column; the first group follows six
    // columns.
    const char* gap = l.ext == Extension::kZizi   ? ",,,,,,,,,"
                      : l.ext == Extension::kNone ? ",,,,,"
                                                  : ",,,,,,,,";
    for (int k = 0; k < l.channel_count; ++k) {
      s += k == 0 ? ",,,,,," : gap;
      s += "CH";
      s += static_cast<char>('1' + l.channels[k]);
    }
    s += "\r\n";
  }
  s += "TIME,SEQ,Acceleration x[G],Acceleration y[G],Acceleration z[G],EVENT";
  const int groups = l.average ? 1 : l.channel_count;
  for (int k = 0; k < groups; ++k) (s += kTitles) += ext_titles;
  s += "\r\n";
  return s;
}

// Walks the ascending mark lists alongside the rows.
class EventWriter {
 public:
  EventWriter() {
    for (int j = 0; j < kEvents; ++j) start_[j] = end_[j] = 0;
  }
  // Writes "Sj" for each start mark and "Ej" for each end mark equal to row r.
  char* Put(char* p, std::int32_t r) {
    for (int j = 0; j < kEvents; ++j) {
      p = PutKind(p, r, StartMark[j], start_[j], 'S', j);
      p = PutKind(p, r, EndMark[j], end_[j], 'E', j);
    }
    return p;
  }

 private:
  static char* PutKind(char* p, std::int32_t r, const std::int32_t (&slots)[kMarkSlots], int& at,
                       char letter, int j) {
    while (at < kMarkSlots && slots[at] >= 0 && slots[at] < r) ++at;
    for (int k = at; k < kMarkSlots && slots[k] == r; ++k) {
      *p++ = letter;
      *p++ = static_cast<char>('0' + j);
    }
    return p;
  }
  int start_[kEvents], end_[kEvents];
};

// A number the file's reader takes back: within the single-precision range.
bool Storable(double v) { return std::fabs(v) <= FLT_MAX; }

// The longest row: PutFixed writes at most 48 characters of a float (or of a float times 100),
// PutInt at most 20, a time part at most an int's 11; every mark slot of every event; eight
// channel groups of the widest kind. Reserved whole before each row.
constexpr std::size_t kNumberMax = 48;
// Comma plus 'E', four comma-led numbers, then the second pair's comma plus 'E' and up to four
// more numbers.
constexpr std::size_t kGroupMax = 2 + 4 * (1 + kNumberMax) + 2 + 4 * (1 + kNumberMax);
// Gap line, three time parts, sequence number, three accelerations, EVENT comma, two characters
// per mark, the groups, and CRLF.
constexpr std::size_t kRowMax =
    sizeof "---,LOST\r\n" + std::size_t{3} * 12 + 21 + 3 * (1 + kNumberMax) + 1 +
    std::size_t{kEvents} * 2 * kMarkSlots * 2 + kChannels * kGroupMax + 2;
// So the reader never cuts a saved row.
static_assert(kRowMax <= static_cast<std::size_t>(LINE_BUFF_TYPE::kCapacity));

// `storable` becomes false when a value would not read back.
char* PutRow(char* p, const Layout& l, std::int32_t r, EventWriter& events, bool& storable) {
  const RecordRef d = DataBuf[r];
  // Time is a fraction of a day: 0.5 becomes 43,200,000 ms, written as 12:00:00.
  const std::int64_t ms = std::llround(d.time * 86400000.0);
  // Only a time within one day reads back; an out-of-range row is still formatted, but it stops
  // the save.
  storable = ms >= 0 && ms < 86400000;
  const std::int64_t secs = ms / 1000;
  p = PutTwoDigits(p, static_cast<int>(secs / 3600));
  *p++ = ':';
  p = PutTwoDigits(p, static_cast<int>(secs / 60 % 60));
  *p++ = ':';
  p = PutTwoDigits(p, static_cast<int>(secs % 60));
  *p++ = ',';
  p = PutInt(p, d.seq);
  for (float g : {d.gx, d.gy, d.gz}) {
    *p++ = ',';
    storable &= Storable(g);
    p = PutFixed(p, g, 5, 2);
  }
  *p++ = ',';
  // A reset row writes 'R' instead of marks. The next row skips marks below it, so marks on a
  // reset row are dropped.
  if (d.block[0].flag & kFlagReset)
    *p++ = 'R';
  else
    p = events.Put(p, r);
  const int groups = l.average ? 1 : l.channel_count;
  for (int k = 0; k < groups; ++k) {
    // Average mode reads the added block and uses flag 0, so it never writes 'E'.
    const int c = l.average ? -1 : l.channels[k];
    const int source = l.average ? kAddBlock : c;
    const CH_DATA_TYPE& b = d.block[l.differential ? kDiffBlock(source) : kSmoothBlock(source)];
    const std::uint16_t flag = l.average ? 0 : d.block[c].flag;
    *p++ = ',';
    if (flag & kFlagError1) *p++ = 'E';
    for (int v = 0; v < 3; ++v) {
      *p++ = ',';
      storable &= Storable(b.val[v]);
      p = PutFixed(p, b.val[v], 7, 4);
    }
    *p++ = ',';
    // StO2 is kept as a fraction and written as a percent (0.6543 gives 65.43). It is checked
    // after scaling because ×100 can pass FLT_MAX.
    const double percent = static_cast<double>(b.val[kStO235]) * 100;
    storable &= Storable(percent);
    p = PutFixed(p, percent, 6, 2);
    if (l.ext == Extension::kZizi) {
      for (int v = kOxHbCF; v <= kDxHbCS; ++v) {
        *p++ = ',';
        storable &= Storable(b.val[v]);
        p = PutFixed(p, b.val[v], 7, 4);
      }
    } else if (l.ext == Extension::kSecondPair) {
      *p++ = ',';
      if (flag & kFlagError2) *p++ = 'E';
      for (int v = kOxHb4; v <= kDxHb4; ++v) {
        *p++ = ',';
        storable &= Storable(b.val[v]);
        p = PutFixed(p, b.val[v], 7, 4);
      }
    }
  }
  *p++ = '\r';
  *p++ = '\n';
  return p;
}

// Why the header cannot be written so that the reader takes it; empty when it can.
std::string HeaderRefusal() {
  // Checked before any file is opened, so a refusal leaves an existing file untouched.
  if (SampleTime < 50 || SampleTime > 5000)
    return "Unable to save: the sampling period of " + std::to_string(SampleTime) +
           " ms lies outside the 50 to 5000 ms of a result file.";
  for (double t : {StartTime, EndTime}) {
    const int year = DecodeDateTime(t).year;
    if (year < 1 || year > 9999)
      return "Unable to save: the recording's dates lie outside the years 1 to 9999 of a result "
             "file.";
  }
  return {};
}

std::string ValueRefusal(std::int32_t r) {
  // Same day-fraction conversion as PutRow, rounded to whole seconds; the record number shown is
  // one-based.
  const std::int64_t secs = std::llround(DataBuf[r].time * 86400.0);
  char when[48];
  std::snprintf(when, sizeof when, "%02lld:%02lld:%02lld", static_cast<long long>(secs / 3600),
                static_cast<long long>(secs / 60 % 60), static_cast<long long>(secs % 60));
  return "Unable to save: record " + std::to_string(r + 1) + " (" + when +
         ") holds a value too large for a result file.";
}

enum class Written { kDone, kWriteFailed, kNotStorable };

Written WriteContents(ReplaceFile& out, std::int32_t& refused_row) {
  GetSettings();
  const Layout l = CurrentLayout();
  const std::string header = HeaderLines(l);
  if (!out.Write(header.data(), header.size())) return Written::kWriteFailed;
  constexpr std::size_t kChunk = 1 << 20;
  static_assert(kChunk > 2 * kRowMax);
  const auto buf = std::make_unique<char[]>(kChunk);
  char* const end = buf.get() + kChunk;
  char* p = buf.get();
  EventWriter events;
  static constexpr char kGap[] = "---,LOST\r\n";
  for (std::int32_t r = 0; r < DataCount; ++r) {
    // Flushes before a row when less than kRowMax is left; kRowMax includes the gap line, so a row
    // and its gap always fit.
    if (static_cast<std::size_t>(end - p) < kRowMax) {
      if (!out.Write(buf.get(), static_cast<std::size_t>(p - buf.get())))
        return Written::kWriteFailed;
      p = buf.get();
    }
    // Only the low 8 bits are compared, so 255 followed by 0 continues, while 10 followed by 12
    // writes a gap line first.
    if (r > 0 && ((static_cast<std::uint32_t>(DataBuf[r].seq) ^
                   (static_cast<std::uint32_t>(DataBuf[r - 1].seq) + 1u)) &
                  0xFFu)) {
      std::memcpy(p, kGap, sizeof kGap - 1);
      p += sizeof kGap - 1;
    }
    bool storable = true;
    p = PutRow(p, l, r, events, storable);
    if (!storable) {
      // Stops at the first unstorable row; nothing is committed, so the target file stays as it
      // was.
      refused_row = r;
      return Written::kNotStorable;
    }
  }
  return out.Write(buf.get(), static_cast<std::size_t>(p - buf.get())) ? Written::kDone
                                                                       : Written::kWriteFailed;
}

std::string Failure(std::string_view message, const std::string& path, int error,
                    const SaveOptions& options) {
  std::string text(message);
  // Adds the path and the strerror text of out.error().
  if (options.name_file) text += " " + path + ": " + std::strerror(error);
  return text;
}

}  // namespace

SaveOutcome SaveResultFile(const std::string& path, UserInterface& ui, const SaveOptions& options) {
  // With no records, it returns with no message.
  if (DataCount == 0) return SaveOutcome::kFailed;
  // What the reader would refuse is not written at all: the file must open again.
  if (const std::string refusal = HeaderRefusal(); !refusal.empty()) {
    ui.ShowMessage(kTitleError, refusal);
    return SaveOutcome::kFailed;
  }
  // An existing file stays as it was until the new one is complete.
  ReplaceFile out;
  const auto existing =
      options.keep_existing ? ReplaceFile::Existing::kKeep : ReplaceFile::Existing::kReplace;
  if (!out.Create(path, existing)) {
    // With keep_existing, an existing target is reported only through kExists, with no message.
    if (options.keep_existing && out.error() == EEXIST) return SaveOutcome::kExists;
    ui.ShowMessage(kTitleError, Failure(kMsgUnableToCreate, path, out.error(), options));
    return SaveOutcome::kFailed;
  }
  BusyCursor busy(ui);
  std::int32_t refused_row = 0;
  const Written w = WriteContents(out, refused_row);
  // Commit runs only after a complete write, thanks to short-circuit evaluation.
  const bool ok = w == Written::kDone && out.Commit();
  busy.End();
  if (ok) return SaveOutcome::kSaved;
  if (w == Written::kNotStorable) {
    ui.ShowMessage(kTitleError, ValueRefusal(refused_row));
  } else {
    // Commit can also fail with EEXIST when a file appeared at the path during the write.
    if (options.keep_existing && out.error() == EEXIST) return SaveOutcome::kExists;
    ui.ShowMessage(kTitleError, Failure(kMsgUnableToWrite, path, out.error(), options));
  }
  return SaveOutcome::kFailed;
}

bool SaveResultFile(const std::string& path, UserInterface& ui) {
  return SaveResultFile(path, ui, SaveOptions{}) == SaveOutcome::kSaved;
}

void S1Click(UserInterface& ui) {
  if (DataCount == 0) return;
  for (;;) {
    const auto path = ui.ChooseSaveFile();
    if (!path) return;
    struct stat st {};
    // stat succeeding means something exists at the path; answering no reopens the dialog instead
    // of cancelling.
    if (::stat(path->c_str(), &st) == 0 && !ui.AskYesNo(kTitleCaution, kMsgOverwrite)) continue;
    SaveResultFile(*path, ui);
    return;
  }
}

}  // namespace lumetra
