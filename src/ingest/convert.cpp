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
constexpr float kPow10f[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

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

// Plain "-12.345" with a mantissa below 2^24: both operands exact in single precision,
// so one division gives the correctly rounded value.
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
  const float v = static_cast<float>(m) / kPow10f[frac];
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

// Days from 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

constexpr std::int64_t kDaysTo18991230 = -25569;  // 1899-12-30 relative to 1970-01-01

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

DateTimeParts DecodeDateTime(double dt) {
  DateTimeParts p;
  if (!std::isfinite(dt) || std::fabs(dt) > 3.0e6) return p;
  double days = std::trunc(dt);
  std::int64_t ms = std::llround(std::fabs(dt - days) * 86400000.0);
  if (ms >= 86400000) {
    ms -= 86400000;
    days += dt >= 0 ? 1 : -1;
  }
  CivilFromDays(static_cast<std::int64_t>(days) + kDaysTo18991230, p.year, p.month, p.day);
  const std::int64_t s = ms / 1000;
  p.hour = static_cast<int>(s / 3600);
  p.minute = static_cast<int>(s / 60 % 60);
  p.second = static_cast<int>(s % 60);
  return p;
}

std::string FormatDateTime(double dt) {
  const DateTimeParts p = DecodeDateTime(dt);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                p.minute, p.second);
  return buf;
}

}  // namespace lumetra
