#include "export/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace lumetra {

namespace {

constexpr double kScale[] = {1, 10, 100, 1000, 10000};

char* PadLeft(char* start, char* end, int width) {
  const int len = static_cast<int>(end - start);
  if (len >= width) return end;
  const int pad = width - len;
  std::memmove(start + pad, start, static_cast<std::size_t>(len));
  std::memset(start, ' ', static_cast<std::size_t>(pad));
  return start + width;
}

}  // namespace

char* PutFixed(char* p, double value, int width, int decimals) {
  char* const start = p;
  // A float scaled by at most 10^4 stays exact in a double, so rounding the scaled value
  // to an integer (ties to even, as printf does) gives printf's digits.
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const bool few_bits =
      (bits & ((std::uint64_t{1} << 14) - 1)) == 0;  // at most 39 significant bits
  const double scaled = value * kScale[decimals];
  if (!few_bits || !std::isfinite(scaled) || std::fabs(scaled) >= 9.0e15) {
    p = std::to_chars(p, p + 48, value, std::chars_format::fixed, decimals).ptr;
    return PadLeft(start, p, width);
  }
  const double rounded = std::nearbyint(scaled);
  if (std::signbit(value)) *p++ = '-';
  std::uint64_t units = static_cast<std::uint64_t>(std::fabs(rounded));
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + units % 10);
    units /= 10;
  } while (units != 0 || n <= decimals);
  for (int i = n - 1; i >= 0; --i) {
    *p++ = digits[i];
    if (i == decimals && decimals > 0) *p++ = '.';
  }
  return PadLeft(start, p, width);
}

char* PutTwoDigits(char* p, int v) {
  if (v >= 0 && v < 10) *p++ = '0';
  return std::to_chars(p, p + 16, v).ptr;
}

char* PutInt(char* p, long v) { return std::to_chars(p, p + 24, v).ptr; }

}  // namespace lumetra
