#include "ingest/convert.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace lumetra {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

[[noreturn]] void Fail(std::string_view text, const char* what) {
  std::string msg = "\"";
  for (char c : text) msg += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
  msg += "\" is not a valid ";
  msg += what;
  msg += '.';
  throw ConvertError(msg);
}

// Exact powers of ten in single precision.
// m / 10^f for a whole m up to 2^24, rounded to float, is m * 10^-f in double rounded to
// float: the quotient never lies within 2^-46 of a point halfway between two floats without
// being exact, and the product is within 2^-52 of it. A division would wait on the divider
// for every value of a file.
constexpr double kTenths[] = {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8, 1e-9, 1e-10};

}  // namespace

std::int32_t StrToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) Fail(text, "integer value");
  std::int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) Fail(text, "integer value");
    v = v * 10 + (text[i] - '0');
    if (v > std::int64_t{1} << 31) Fail(text, "integer value");
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<std::int32_t>::max()) Fail(text, "integer value");
  return static_cast<std::int32_t>(v);
}

namespace {

// Plain "-12.345" with a mantissa below 2^24: the value is m / 10^f, rounded once.
bool SimpleDecimal(std::string_view text, float& out) {
  const char* p = text.data();
  const char* const e = p + text.size();
  const bool negative = p < e && *p == '-';
  p += negative;
  if (e - p > 9 || p == e) return false;  // at most 9 digits: the mantissa fits 32 bits
  std::uint32_t m = 0;
  const char* point = nullptr;
  for (; p < e; ++p) {
    const unsigned d = static_cast<unsigned char>(*p) - '0';
    if (d < 10) {
      m = m * 10 + d;
    } else if (*p == '.' && !point) {
      point = p;
    } else {
      return false;
    }
  }
  const int frac = point ? static_cast<int>(e - point - 1) : 0;
  if (m > (1u << 24) || (point && text.size() == 1u + negative)) return false;
  const float v = static_cast<float>(static_cast<double>(m) * kTenths[frac]);
  out = negative ? -v : v;
  return true;
}

}  // namespace

float StrToFloat(std::string_view text) {
  if (float v; SimpleDecimal(text, v)) return v;
  std::size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  const std::string_view t = text.substr(b, e - b);

  // Check the notation here: from_chars would also take "inf" and "nan".
  std::size_t i = 0;
  const bool negative = i < t.size() && t[i] == '-';
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  const std::size_t body_start = i;
  bool any_digit = false, seen_point = false;
  for (; i < t.size(); ++i) {
    if (IsDigit(t[i]))
      any_digit = true;
    else if (t[i] == '.' && !seen_point)
      seen_point = true;
    else
      break;
  }
  if (!any_digit) Fail(text, "floating point value");
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (i == t.size()) Fail(text, "floating point value");
    for (; i < t.size(); ++i)
      if (!IsDigit(t[i])) Fail(text, "floating point value");
  }
  if (i != t.size()) Fail(text, "floating point value");

  const std::string_view body = t.substr(body_start);
  const char* const first = body.data();
  const char* const last = first + body.size();
  float v = 0;
  auto r = std::from_chars(first, last, v);
  if (r.ec == std::errc::result_out_of_range) {
    // Magnitudes too small for a float round towards zero; only too large ones fail.
    double d = 0;
    r = std::from_chars(first, last, d);
    if (r.ec == std::errc() && std::fabs(d) < 1.0) {
      v = static_cast<float>(d);
    } else if (r.ec == std::errc::result_out_of_range && body.find_first_of("eE") != body.npos &&
               body[body.find_first_of("eE") + 1] == '-') {
      v = 0.0f;  // below even double's range
      r.ec = std::errc();
      r.ptr = last;
    } else {
      r.ec = std::errc::result_out_of_range;
    }
  }
  if (r.ec != std::errc() || r.ptr != last || !std::isfinite(v))
    Fail(text, "floating point value in the single-precision range");
  return negative ? -v : v;
}

namespace {

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return (m == 2 && IsLeapYear(y)) ? 29 : kDays[m - 1];
}

}  // namespace

double EncodeTime(int hour, int minute, int second, std::string_view source) {
  if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60)
    Fail(source, "time");
  return (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

double EncodeDateTime(const DateTimeParts& p, std::string_view source) {
  if (p.year < 1 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 ||
      p.day > DaysInMonth(p.year, p.month))
    Fail(source, "date and time");
  if (p.hour < 0 || p.hour >= 24 || p.minute < 0 || p.minute >= 60 || p.second < 0 ||
      p.second >= 60)
    Fail(source, "date and time");
  const double date = static_cast<double>(DaysFromCivil(p.year, p.month, p.day) - kDaysTo18991230);
  const double time = (p.hour * 3600.0 + p.minute * 60.0 + p.second) / 86400.0;
  // Before 1899-12-30 the fraction still counts forward from midnight.
  return date >= 0 ? date + time : date - time;
}

}  // namespace lumetra
