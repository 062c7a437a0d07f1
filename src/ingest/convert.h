// Number conversions shared by every row parser. A failure throws ConvertError, which ends
// the running read; the read loop adds the line number before the user sees it.
#pragma once

#include <cstdint>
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

}  // namespace lumetra
