/*
 * Prepares the separation tool's run and reads its answers. It picks the enabled channels, builds
 * the command line that names the exchange files, and writes odc.txt through a chunked buffer. It
 * also splits a result line into fields that point into the line itself.
 */
#include "zizi/exchange.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "export/number_format.h"
#include "store/controls.h"

namespace lumetra {

// For 3 channels: "odc.txt 3 odcs.txt odcf.txt ks.txt".
std::string ZiziParameters(int n) {
  return std::string(kOdcFile) + " " + std::to_string(n) + " " + kOdcsFile + " " + kOdcfFile + " " +
         kKsFile;
}

int ZiziChannels(int (&channels)[kChannels]) {
  int n = 0;
  // ChCount is capped at kChannels, so `channels` is never written past its end.
  for (int c = 0; c < std::min(ChCount, kChannels); ++c)
    if (Controls.ChCheckBoxes[c].enabled) channels[n++] = c;
  return n;
}

namespace {

// Carries on after short writes and after interrupted calls; a write returning 0 counts as a
// failure, so the loop cannot spin forever.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t w = ::write(fd, data, size);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    size -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

bool WriteOdc(int fd, const int* channels, int n) {
  // Rows build up in a 1 MiB buffer that is passed to the file only when full enough.
  constexpr std::size_t kChunk = 1 << 20;
  // Two numbers of at most 48 characters and their separators per channel.
  constexpr std::size_t kRowMax = kChannels * 2 * 50 + 2;
  const auto buf = std::make_unique<char[]>(kChunk);
  char* p = buf.get();
  for (std::int32_t r = 0; r < DataCount; ++r) {
    const RecordRef rec = DataBuf[r];
    for (int i = 0; i < n; ++i) {
      const CH_DATA_TYPE& b = rec.block[kRawBlock(channels[i])];
      if (i > 0) *p++ = ' ';
      p = PutFixed(p, b.val[kOxHb35], 0, 4);
      *p++ = ' ';
      p = PutFixed(p, b.val[kDxHb35], 0, 4);
    }
    *p++ = '\r';
    *p++ = '\n';
    // Flushed once less than a longest row's room is left, so the next row always fits.
    if (static_cast<std::size_t>(p - buf.get()) > kChunk - kRowMax) {
      if (!WriteAll(fd, buf.get(), static_cast<std::size_t>(p - buf.get()))) return false;
      p = buf.get();
    }
  }
  // The last, partly filled buffer; with no records nothing is written and true comes back.
  return WriteAll(fd, buf.get(), static_cast<std::size_t>(p - buf.get()));
}

void SplitAtSpaces(std::string_view line, ResultFields& out) {
  out.count = 0;
  std::size_t i = 0;
  const std::size_t n = line.size();
  // Stops at kMaxFields, so the rest of the line is left unsplit.
  while (out.count < LINE_BUFF_TYPE::kMaxFields) {
    while (i < n && line[i] == ' ') ++i;
    // An empty or all-space line leaves count at 0.
    if (i == n) return;
    const std::size_t start = i;
    while (i < n && line[i] != ' ') ++i;
    out.field[out.count++] = line.substr(start, i - start);
  }
}

}  // namespace lumetra
