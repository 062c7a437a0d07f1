// Number conversions shared by every row parser. A failure throws ConvertError, which ends
// the running read; the read loop adds the line number before the user sees it.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "store/date_time.h"

namespace lumetra {

class ConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Optionally signed decimal integer; leading blanks skipped, nothing else allowed.
std::int32_t StrToInt(std::string_view text);

// Decimal with a full stop, leading and trailing blanks and an exponent allowed; must fit
// a 32-bit float. Independent of the user's locale.
float StrToFloat(std::string_view text);

// A value column: empty reads as 0, anything else must convert.
inline float ValueOrZero(std::string_view text) { return text.empty() ? 0.0f : StrToFloat(text); }

// Integer of a field that counts as 0 when empty.
inline std::int32_t IntOrZero(std::string_view text) { return text.empty() ? 0 : StrToInt(text); }

// Days since 1899-12-30 with the time of day as the fraction. `source` names the text the
// parts came from, for the error message.
double EncodeDateTime(const DateTimeParts& p, std::string_view source);

// Time of day alone, as a fraction of a day.
double EncodeTime(int hour, int minute, int second, std::string_view source);

// "h:mm:ss" or "hh:mm:ss" in digits alone, the form nearly every row's time takes: its
// parts without searching the line for the separators. False for any other text.
inline bool PlainClockTime(std::string_view f, int (&parts)[3]) {
  const std::size_t n = f.size();
  if (n != 7 && n != 8) return false;
  const char* const p = f.data() + (n - 7);  // p[1] and p[4] are the colons
  auto digit = [](char c) { return static_cast<unsigned>(static_cast<unsigned char>(c) - '0'); };
  const unsigned h1 = n == 8 ? digit(f[0]) : 0;
  const unsigned h2 = digit(p[0]), m1 = digit(p[2]), m2 = digit(p[3]), s1 = digit(p[5]),
                 s2 = digit(p[6]);
  const bool digits = (h1 < 10) & (h2 < 10) & (m1 < 10) & (m2 < 10) & (s1 < 10) & (s2 < 10);
  if (p[1] != ':' || p[4] != ':' || !digits) return false;
  parts[0] = static_cast<int>(h1 * 10 + h2);
  parts[1] = static_cast<int>(m1 * 10 + m2);
  parts[2] = static_cast<int>(s1 * 10 + s2);
  return true;
}

// The days of a "h:mm:ss" or "hh:mm:ss" time (see PlainClockTime); false for another form.
// Rows come several to a second: the text of the last time read is kept with its value.
inline bool PlainClockDays(std::string_view f, double& days) {
  thread_local std::uint64_t last_key = 0;
  thread_local std::size_t last_n = 0;  // none yet
  thread_local double last_days = 0;
  const std::size_t n = f.size();
  if (n != 7 && n != 8) return false;
  std::uint32_t head, tail;  // the first and the last four characters cover all of them
  std::memcpy(&head, f.data(), 4);
  std::memcpy(&tail, f.data() + n - 4, 4);
  const std::uint64_t key = std::uint64_t{tail} << 32 | head;
  if (n == last_n && key == last_key) {
    days = last_days;
    return true;
  }
  int parts[3];
  if (!PlainClockTime(f, parts)) return false;
  days = EncodeTime(parts[0], parts[1], parts[2], f);
  last_key = key;
  last_n = n;
  last_days = days;
  return true;
}

}  // namespace lumetra
