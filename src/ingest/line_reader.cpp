#include "ingest/line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "store/store.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace lumetra {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;

std::uint64_t Load8(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// 0x80 in every byte of w that equals c, and nowhere else.
std::uint64_t BytesEqual(std::uint64_t w, char c) {
  const std::uint64_t x = w ^ (kOnes * static_cast<unsigned char>(c));
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// Commas at the set bits of `mask`, bit k * `stride` standing for byte k from `base`.
template <int stride>
void AddCommas(LineCommas& commas, std::uint64_t mask, int base) {
  for (; mask != 0 && commas.count < LINE_BUFF_TYPE::kMaxFields; mask &= mask - 1)
    commas.at[commas.count++] = base + __builtin_ctzll(mask) / stride;
}

// Length of the leading run of bytes that ReadLine copies unchanged, copied to `to` on the
// way (whole steps of up to 16 bytes: bytes after the run are written too, below `limit`);
// `base` is where the run lands in the line.
std::size_t PlainRun(const char* p, char* to, std::size_t limit, int base, LineCommas& found) {
  std::size_t i = 0;
#ifdef __SSE2__
  // Sixteen bytes a step: the run is most of every byte of a file.
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), comma = _mm_set1_epi8(',');
  for (; i + 16 <= limit; i += 16) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), w);
    // A byte's top bit marks 0x80 and above.
    const auto stop = static_cast<std::uint32_t>(_mm_movemask_epi8(
        _mm_or_si128(w, _mm_or_si128(_mm_cmpeq_epi8(w, lf), _mm_cmpeq_epi8(w, cr)))));
    auto commas = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(w, comma)));
    if (stop) {
      commas &= (stop & (0 - stop)) - 1;
      AddCommas<1>(found, commas, base + static_cast<int>(i));
      return i + static_cast<std::size_t>(__builtin_ctz(stop));
    }
    AddCommas<1>(found, commas, base + static_cast<int>(i));
  }
#endif
  for (; i + 8 <= limit; i += 8) {
    const std::uint64_t w = Load8(p + i);
    std::memcpy(to + i, &w, 8);
    const std::uint64_t stop = (w & ~kLow7) | BytesEqual(w, '\n') | BytesEqual(w, '\r');
    std::uint64_t commas = BytesEqual(w, ',');
    if (stop) {
      commas &= (stop & (0 - stop)) - 1;  // only the bytes before the first stop
      AddCommas<8>(found, commas, base + static_cast<int>(i));
      return i + static_cast<std::size_t>(__builtin_ctzll(stop) / 8);
    }
    AddCommas<8>(found, commas, base + static_cast<int>(i));
  }
  for (; i < limit; ++i) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    if (c == '\n' || c == '\r' || c >= 0x80) break;
    to[i] = static_cast<char>(c);
    if (c == ',' && found.count < LINE_BUFF_TYPE::kMaxFields)
      found.at[found.count++] = base + static_cast<int>(i);
  }
  return i;
}

// UTF-16 text: a byte order mark, or two ASCII characters each with a zero byte beside it.
bool LooksLikeUtf16(const unsigned char* b, std::size_t n) {
  if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) return true;
  if (n < 4) return false;
  auto ascii = [](unsigned char c) { return c != 0 && c < 0x80; };
  return (ascii(b[0]) && b[1] == 0 && ascii(b[2]) && b[3] == 0) ||
         (b[0] == 0 && ascii(b[1]) && b[2] == 0 && ascii(b[3]));
}

}  // namespace

LineFile::~LineFile() { Close(); }

bool LineFile::Open(const std::string& path) {
  Close();
  // Without O_NONBLOCK a pipe that no one writes would hold the window until someone does;
  // with it, such a pipe simply reads as an empty file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    errno = error;  // the batch command names the reason
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  if (!buf_) buf_ = std::make_unique_for_overwrite<char[]>(kBlock);
  pos_ = end_ = 0;
  eof_ = false;
  line_number_ = line_feeds_ = 0;
  last_cut_ = last_high_ = false;
  offset_ = 0;
  size_ = S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
  // A file that another program appends to meanwhile is read as it was when opened: the read
  // ends, and ends the same way however fast the other program writes. Files that report no
  // size (those of /proc) are read to their end.
  limit_ = size_ > 0 ? size_ : -1;
#ifdef POSIX_FADV_SEQUENTIAL
  posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  // A spreadsheet program re-saving a CSV file puts a byte order mark before the first line.
  Refill();
  const auto* head = reinterpret_cast<const unsigned char*>(buf_.get());
  utf16_ = LooksLikeUtf16(head, end_);
  if (end_ >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) pos_ = 3;
  return true;
}

void LineFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool LineFile::Refill() {
  if (eof_ || fd_ < 0) return false;
  for (;;) {
    std::size_t want = kBlock;
    if (limit_ >= 0)
      want = static_cast<std::size_t>(std::min<std::int64_t>(limit_ - offset_, kBlock));
    const ssize_t got = want > 0 ? ::read(fd_, buf_.get(), want) : 0;
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {  // a failed read ends the file like its end does
      eof_ = true;
      return false;
    }
    pos_ = 0;
    end_ = static_cast<std::size_t>(got);
    offset_ += got;
    return true;
  }
}

std::int32_t ReadLineInto(LineFile& h, char* out, LineCommas& commas) {
  constexpr int kCap = LINE_BUFF_TYPE::kCapacity;
  int n = 0;
  bool pending = false;  // the previous byte opened a two-byte character
  bool ended = false;    // by a line feed or the end of the file
  bool high = false;
  const long first_line = h.line_feeds_ + 1;
  commas.count = 0;
  while (n < kCap) {
    if (h.pos_ == h.end_ && !h.Refill()) {
      ended = true;
      break;
    }
    const char* p = h.buf_.get() + h.pos_;
    if (pending) {
      out[n++] = '?';
      pending = false;
      if (*p == '\n') ++h.line_feeds_;
      ++h.pos_;
      continue;
    }
    // Copy the run of plain characters in one go.
    const std::size_t limit =
        std::min<std::size_t>(h.end_ - h.pos_, static_cast<std::size_t>(kCap - n));
    const std::size_t i = PlainRun(p, out + n, limit, n, commas);
    n += static_cast<int>(i);
    h.pos_ += i;
    if (i == limit) continue;
    const unsigned char c = static_cast<unsigned char>(p[i]);
    ++h.pos_;
    if (c == '\n') {
      ++h.line_feeds_;
      ended = true;
      break;
    }
    if (c >= 0x80) pending = high = true;
    // CR: dropped
  }
  // A line end right after the cut belongs to the cut line: left for the next call, it would
  // read as an empty line, which ends every read loop.
  if (!ended) {
    for (;;) {
      if (h.pos_ == h.end_ && !h.Refill()) {
        ended = true;
        break;
      }
      const char c = h.buf_[h.pos_];
      if (c != '\r' && c != '\n') break;
      ++h.pos_;
      if (c == '\n') {
        ++h.line_feeds_;
        ended = true;
        break;
      }
    }
  }
  out[n] = '\0';
  h.line_number_ = first_line;
  h.last_cut_ = !ended;
  h.last_high_ = high;
  return n;
}

std::int32_t ReadLine(LineFile& h) {
  LineCommas unused;
  LineBuff.n = ReadLineInto(h, LineBuff.buff, unused);
  return LineBuff.n;
}

int SplitFields(const int* commas, int count, int n, std::int32_t* pos, std::int32_t* len) {
  int cn = 0;
  pos[0] = 0;
  for (int k = 0; k < count; ++k) {
    const int i = commas[k];
    len[cn] = i - pos[cn];
    if (cn == LINE_BUFF_TYPE::kMaxFields - 1) return cn;  // the 100th comma closes field 99
    pos[++cn] = i + 1;
  }
  len[cn] = n - pos[cn];
  return cn;
}

void SplitLineAt(const char* text, int n, const LineCommas& commas) {
  LINE_BUFF_TYPE& lb = LineBuff;
  lb.str = std::string_view(text, static_cast<std::size_t>(n));
  lb.cn = SplitFields(commas.at, commas.count, n, lb.pos, lb.len);
}

bool SplitLine() {
  LINE_BUFF_TYPE& lb = LineBuff;
  if (lb.n <= 0) return false;
  LineCommas commas;
  for (int i = 0; i < lb.n && commas.count < LINE_BUFF_TYPE::kMaxFields; ++i)
    if (lb.buff[i] == ',') commas.at[commas.count++] = i;
  SplitLineAt(lb.buff, lb.n, commas);
  return true;
}

}  // namespace lumetra
