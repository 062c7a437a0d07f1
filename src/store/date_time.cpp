/*
 * Converts the store's date-times (whole days plus a fraction of a day) to calendar parts and
 * text, and converts calendar dates to day counts from 1970-01-01.
 */
#include "store/date_time.h"

#include <cmath>
#include <cstdio>

namespace lumetra {

namespace {

// The inverse of DaysFromCivil: it counts in 400-year eras of 146097 days, with years that start
// in March, which is why January and February add one to the year.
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

}  // namespace

std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

DateTimeParts DecodeDateTime(double dt) {
  DateTimeParts p;
  // Non-finite or out-of-range input leaves every part zero, which prints as 0000/00/00 00:00:00.
  if (!std::isfinite(dt) || std::fabs(dt) > 3.0e6) return p;
  double days = std::trunc(dt);
  std::int64_t ms = std::llround(std::fabs(dt - days) * 86400000.0);
  // Rounding can reach a whole day: a fraction of 0.9999999999 gives 86400000 ms, so the day moves
  // on and the time becomes 00:00:00.
  if (ms >= 86400000) {
    ms -= 86400000;
    days += dt >= 0 ? 1 : -1;
  }
  // For example, 1.5 gives day 1 + kDaysTo18991230, which is 1899-12-31, and 43200 s, which is
  // 12:00:00.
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
