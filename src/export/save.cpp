#include "export/save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "export/number_format.h"
#include "export/replace_file.h"
#include "ingest/convert.h"
#include "processing/signals.h"
#include "store/controls.h"
#include "store/paths.h"
#include "store/store.h"

namespace lumetra {

namespace {

enum class Extension { kZizi, kSecondPair, kNone };

struct Layout {
  bool average;       // display mode "Average"
  bool differential;  // data mode "Differential"
  Extension ext;
  int channels[kChannels];
  int channel_count;
};

Layout CurrentLayout() {
  const CONTROLS_TYPE& w = Controls;
  Layout l{};
  l.average = w.DispMode2RadioButton.checked;
  l.differential = w.Mode2RadioButton.checked;
  l.ext = ZiziApplied ? Extension::kZizi : DeviceType < 3 ? Extension::kSecondPair : Extension::kNone;
  for (int c = 0; c < std::min(ChCount, kChannels); ++c)
    if (DeviceType != -1 || w.ChCheckBoxes[c].enabled) l.channels[l.channel_count++] = c;
  return l;
}

// 7-bit text: every other character (a UTF-8 sequence counts as one) becomes "?".
std::string Ascii(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    out += '?';
    std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    std::size_t k = 1;
    while (k < len && i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80) ++k;
    i += k;
  }
  return out;
}

char* PutDateTime(char* p, double dt) {
  const DateTimeParts d = DecodeDateTime(dt);
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, "%4d/%.2d/%.2d %.2d:%.2d:%.2d", d.year, d.month, d.day,
                              d.hour, d.minute, d.second);
  std::memcpy(p, buf, static_cast<std::size_t>(n));
  return p + n;
}

std::string HeaderLines(const Layout& l) {
  const CONTROLS_TYPE& w = Controls;
  std::string s = "SOURCE," + Ascii(BaseName(w.OpenFileName));
  s += l.average ? ",ADD," : ",COMP,";
  s += l.differential ? "DIFF," : "NORM,";
  s += std::to_string(std::clamp(w.AveComboBox, 0, kAveItemCount - 1) * 2 + 1) + ",CH";
  for (int c = 0; c < std::min(ChCount, kChannels); ++c)
    if (l.average ? ChOn[c] : w.ChCheckBoxes[c].enabled) s += static_cast<char>('1' + c);
  s += "\r\nS/N," + Ascii(DeviceID) + ",RATE," + std::to_string(SampleTime) + "\r\n";
  char buf[128];
  s.append(buf, PutDateTime(std::strcpy(buf, "START ") + 6, StartTime));
  s += "\r\n";
  s.append(buf, PutDateTime(std::strcpy(buf, "END   ") + 6, EndTime));
  s += "\r\n";
  static constexpr const char* kTitles =
      ",ERROR,OXHb-35[mM],DXHb-35[mM],TOHb-35[mM],Sto2-35[%]";
  const char* ext_titles = l.ext == Extension::kZizi ? ",OXHb-CF[mM],DXHb-CF[mM],OXHb-CS[mM],DXHb-CS[mM]"
                           : l.ext == Extension::kSecondPair ? ",ERROR,OXHb-4[mM],DXHb-4[mM]"
                                                             : "";
  if (l.average) {
    s += ",,,,,,ADD\r\n";
  } else {
    const char* gap = l.ext == Extension::kZizi ? ",,,,,,,,," : l.ext == Extension::kNone ? ",,,,," : ",,,,,,,,";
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

char* PutRow(char* p, const Layout& l, std::int32_t r, EventWriter& events) {
  const RecordRef d = DataBuf[r];
  const std::int64_t ms = std::llround(d.time * 86400000.0);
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
    p = PutFixed(p, g, 5, 2);
  }
  *p++ = ',';
  if (d.block[0].flag & kFlagReset)
    *p++ = 'R';
  else
    p = events.Put(p, r);
  const int groups = l.average ? 1 : l.channel_count;
  for (int k = 0; k < groups; ++k) {
    const int c = l.average ? -1 : l.channels[k];
    const int source = l.average ? kAddBlock : c;
    const CH_DATA_TYPE& b = d.block[l.differential ? kDiffBlock(source) : kSmoothBlock(source)];
    const std::uint16_t flag = l.average ? 0 : d.block[c].flag;
    *p++ = ',';
    if (flag & kFlagError1) *p++ = 'E';
    for (int v = 0; v < 3; ++v) {
      *p++ = ',';
      p = PutFixed(p, b.val[v], 7, 4);
    }
    *p++ = ',';
    p = PutFixed(p, static_cast<double>(b.val[kStO235]) * 100, 6, 2);
    if (l.ext == Extension::kZizi) {
      for (int v = kOxHbCF; v <= kDxHbCS; ++v) {
        *p++ = ',';
        p = PutFixed(p, b.val[v], 7, 4);
      }
    } else if (l.ext == Extension::kSecondPair) {
      *p++ = ',';
      if (flag & kFlagError2) *p++ = 'E';
      for (int v = kOxHb4; v <= kDxHb4; ++v) {
        *p++ = ',';
        p = PutFixed(p, b.val[v], 7, 4);
      }
    }
  }
  *p++ = '\r';
  *p++ = '\n';
  return p;
}

bool WriteContents(ReplaceFile& out) {
  GetSettings();
  const Layout l = CurrentLayout();
  const std::string header = HeaderLines(l);
  if (!out.Write(header.data(), header.size())) return false;
  constexpr std::size_t kChunk = 1 << 20, kRowMax = 2048;
  const auto buf = std::make_unique<char[]>(kChunk);
  char* p = buf.get();
  EventWriter events;
  static constexpr char kGap[] = "---,LOST\r\n";
  for (std::int32_t r = 0; r < DataCount; ++r) {
    if (r > 0 && ((static_cast<std::uint32_t>(DataBuf[r].seq) ^ (static_cast<std::uint32_t>(DataBuf[r - 1].seq) + 1u)) & 0xFFu)) {
      std::memcpy(p, kGap, sizeof kGap - 1);
      p += sizeof kGap - 1;
    }
    p = PutRow(p, l, r, events);
    if (static_cast<std::size_t>(p - buf.get()) > kChunk - kRowMax) {
      if (!out.Write(buf.get(), static_cast<std::size_t>(p - buf.get()))) return false;
      p = buf.get();
    }
  }
  return out.Write(buf.get(), static_cast<std::size_t>(p - buf.get()));
}

}  // namespace

bool SaveResultFile(const std::string& path, UserInterface& ui) {
  if (DataCount == 0) return false;
  // An existing file stays as it was until the new one is complete.
  ReplaceFile out;
  if (!out.Create(path)) {
    ui.ShowMessage(kTitleError, kMsgUnableToCreate);
    return false;
  }
  ui.SetBusy(true);
  const bool ok = WriteContents(out) && out.Commit();
  ui.SetBusy(false);
  if (!ok) ui.ShowMessage(kTitleError, kMsgUnableToWrite);
  return ok;
}

void S1Click(UserInterface& ui) {
  if (DataCount == 0) return;
  for (;;) {
    const auto path = ui.ChooseSaveFile();
    if (!path) return;
    struct stat st {};
    if (::stat(path->c_str(), &st) == 0 && !ui.AskYesNo(kTitleCaution, kMsgOverwrite)) continue;
    SaveResultFile(*path, ui);
    return;
  }
}

}  // namespace lumetra
