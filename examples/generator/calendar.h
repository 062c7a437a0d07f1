// Civil dates as day numbers and back (proleptic Gregorian calendar).
#pragma once

#include <cstdint>

namespace lumetra::gen {

struct CivilDate {
  int year, month, day;
};

inline std::int64_t DaysFromCivil(CivilDate d) {
  // January and February count with the previous year, so each counted year starts in March and
  // its leap day falls last.
  const std::int64_t y = d.year - (d.month <= 2);
  // Floor division into 400-year eras of 146097 days, so negative years round down.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Day of the March-based year: month 3 day 1 gives 0, and month 1 day 1 gives (153*10+2)/5 =
  // 306.
  const std::int64_t doy = (153 * (d.month + (d.month > 2 ? -3 : 9)) + 2) / 5 + d.day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

inline CivilDate CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {static_cast<int>(yoe + era * 400 + (month <= 2)), month, day};
}

inline bool ValidDate(CivilDate d) {
  if (d.year < 1 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1) return false;
  // The round trip rejects days past the month's end: month 2 day 30 comes back in month 3.
  const CivilDate back = CivilFromDays(DaysFromCivil(d));
  return back.year == d.year && back.month == d.month && back.day == d.day;
}

}  // namespace lumetra::gen
