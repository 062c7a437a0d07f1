// Lines of text built in a large buffer and written a few megabytes at a time.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace lumetra::gen {

class TextOut {
 public:
  explicit TextOut(std::FILE* file) : file_(file), buf_(new char[kCapacity]), p_(buf_.get()) {}

  void Text(std::string_view s) {
    std::memcpy(p_, s.data(), s.size());
    p_ += s.size();
  }
  void Char(char c) { *p_++ = c; }
  void Int(std::int64_t v) { p_ = std::to_chars(p_, End(), v).ptr; }

  // `q` in units of 10^-decimals, written with exactly that many decimals; zero has no sign.
  void Fixed(std::int64_t q, int decimals) {
    static constexpr std::int64_t kScale[] = {1, 10, 100, 1000, 10000, 100000};
    if (q < 0) {
      *p_++ = '-';
      q = -q;
    }
    p_ = std::to_chars(p_, End(), q / kScale[decimals]).ptr;
    *p_++ = '.';
    std::int64_t frac = q % kScale[decimals];
    for (int k = decimals - 1; k >= 0; --k, frac /= 10) p_[k] = static_cast<char>('0' + frac % 10);
    p_ += decimals;
  }

  // H:MM:SS, hours unpadded.
  void Clock(std::int64_t seconds) {
    Int(seconds / 3600);
    *p_++ = ':';
    TwoDigits(seconds / 60 % 60);
    *p_++ = ':';
    TwoDigits(seconds % 60);
  }

  // Every line ends with CR LF.
  void EndLine() {
    *p_++ = '\r';
    *p_++ = '\n';
    if (p_ >= buf_.get() + kFlushAt) Flush();
  }

  // Writes what is left; false when any write failed.
  bool Finish() {
    Flush();
    return ok_ && std::fflush(file_) == 0;
  }

 private:
  // No line comes near the slack between the flush mark and the end.
  static constexpr std::size_t kCapacity = std::size_t{4} << 20;
  static constexpr std::size_t kFlushAt = kCapacity - (std::size_t{64} << 10);

  char* End() { return buf_.get() + kCapacity; }
  void TwoDigits(std::int64_t v) {
    *p_++ = static_cast<char>('0' + v / 10);
    *p_++ = static_cast<char>('0' + v % 10);
  }
  void Flush() {
    const std::size_t n = static_cast<std::size_t>(p_ - buf_.get());
    if (n && std::fwrite(buf_.get(), 1, n, file_) != n) ok_ = false;
    p_ = buf_.get();
  }

  std::FILE* file_;
  std::unique_ptr<char[]> buf_;
  char* p_;
  bool ok_ = true;
};

}  // namespace lumetra::gen
