#include "ingest/line_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "store/store.h"

namespace lumetra {

LineFile::~LineFile() { Close(); }

bool LineFile::Open(const std::string& path) {
  Close();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  fd_ = fd;
  if (!buf_) buf_ = std::make_unique<char[]>(kBlock);
  pos_ = end_ = 0;
  eof_ = false;
  line_number_ = 0;
#ifdef POSIX_FADV_SEQUENTIAL
  posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  return true;
}

void LineFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool LineFile::Refill() {
  if (eof_ || fd_ < 0) return false;
  for (;;) {
    const ssize_t got = ::read(fd_, buf_.get(), kBlock);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {  // a failed read ends the file like its end does
      eof_ = true;
      return false;
    }
    pos_ = 0;
    end_ = static_cast<std::size_t>(got);
    return true;
  }
}

std::int32_t ReadLine(LineFile& h) {
  LINE_BUFF_TYPE& lb = LineBuff;
  constexpr int kCap = LINE_BUFF_TYPE::kCapacity;
  int n = 0;
  bool pending = false;  // the previous byte opened a two-byte character
  while (n < kCap) {
    if (h.pos_ == h.end_ && !h.Refill()) break;
    const char* p = h.buf_.get() + h.pos_;
    if (pending) {
      lb.buff[n++] = '?';
      pending = false;
      ++h.pos_;
      continue;
    }
    // Copy the run of plain characters in one go.
    const std::size_t limit = std::min<std::size_t>(h.end_ - h.pos_, static_cast<std::size_t>(kCap - n));
    std::size_t i = 0;
    while (i < limit) {
      const unsigned char c = static_cast<unsigned char>(p[i]);
      if (c == '\n' || c == '\r' || c >= 0x80) break;
      ++i;
    }
    std::memcpy(lb.buff + n, p, i);
    n += static_cast<int>(i);
    h.pos_ += i;
    if (i == limit) continue;
    const unsigned char c = static_cast<unsigned char>(p[i]);
    ++h.pos_;
    if (c == '\n') break;
    if (c >= 0x80) pending = true;
    // CR: dropped
  }
  lb.buff[n] = '\0';
  lb.n = n;
  ++h.line_number_;
  return n;
}

bool SplitLine() {
  LINE_BUFF_TYPE& lb = LineBuff;
  if (lb.n <= 0) return false;
  const char* s = lb.buff;
  const int n = lb.n;
  int cn = 0;
  lb.pos[0] = 0;
  const char* p = s;
  const char* end = s + n;
  while (p < end) {
    const char* comma = static_cast<const char*>(std::memchr(p, ',', static_cast<std::size_t>(end - p)));
    if (!comma) break;
    const int i = static_cast<int>(comma - s);
    lb.len[cn] = i - lb.pos[cn];
    if (cn == LINE_BUFF_TYPE::kMaxFields - 1) {
      // The 100th comma closes field 99; the rest of the line is not split.
      lb.cn = cn;
      lb.str = std::string_view(s, static_cast<std::size_t>(n));
      return true;
    }
    ++cn;
    lb.pos[cn] = i + 1;
    p = comma + 1;
  }
  lb.len[cn] = n - lb.pos[cn];
  lb.cn = cn;
  lb.str = std::string_view(s, static_cast<std::size_t>(n));
  return true;
}

}  // namespace lumetra
