// Date-times as the store keeps them: days since 1899-12-30, the time of day as the
// fraction. Shared by the readers that encode them and the writers that print them.
#pragma once

#include <cstdint>
#include <string>

namespace lumetra {

struct DateTimeParts {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// 1899-12-30, the store's day 0, relative to 1970-01-01.
inline constexpr std::int64_t kDaysTo18991230 = -25569;

// Days from 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d);

// Splits a date-time back into its parts (milliseconds rounded away).
DateTimeParts DecodeDateTime(double dt);

// "yyyy/mm/dd hh:nn:ss".
std::string FormatDateTime(double dt);

}  // namespace lumetra
