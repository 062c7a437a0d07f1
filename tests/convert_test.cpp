// Number conversions shared by every parser.
#include "ingest/convert.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <regex>
#include <string>

#include "test_util.h"

namespace lumetra {
namespace {

using test::DateTime;

TEST(StrToInt, AcceptsOptionallySignedDecimalsAfterLeadingBlanks) {
  const std::pair<const char*, std::int32_t> cases[] = {
      {"0", 0},
      {"42", 42},
      {"-7", -7},
      {"+7", 7},
      {"  12", 12},
      {"007", 7},
      {"2147483647", 2147483647},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(StrToInt(text), value) << text;
}

TEST(StrToInt, RefusesAnythingElse) {
  for (const char* text : {"", " ", "-", "+", "12 ", "1.5", "1e3", "abc", "3x", "1,2", "- 1", "\t",
                           "2147483648", "-2147483649", "99999999999999999999"})
    EXPECT_THROW(StrToInt(text), ConvertError) << '"' << text << '"';
}

TEST(StrToFloat, ReadsDecimalsWithFullStopBlanksAndExponent) {
  // clang-format off
  const std::pair<const char*, float> cases[] = {
      {"1.5", 1.5f},     {"-0.25", -0.25f},    {" 3.5 ", 3.5f},   {"  -0.0123", -0.0123f},
      {"1e3", 1000.0f},  {"1.5E-2", 0.015f},   {"0.1", 0.1f},     {"65.43", 65.43f},
      {"12", 12.0f},     {"3.4e38", 3.4e38f},  {"+2.5", 2.5f},    {"-3.4E+38", -3.4e38f},
  };
  // clang-format on
  for (const auto& [text, value] : cases) EXPECT_EQ(StrToFloat(text), value) << text;
}

TEST(StrToFloat, RefusesNonNumbersAndValuesBeyondSinglePrecision) {
  for (const char* text :
       {"", " ", "abc", "1.2.3", "1,5", "--1", "1e", "0x10", "inf", "-inf", "nan", "Infinity",
        "1e39", "-1e39", "3.5e38", "1e400", " 1.5 x", "1.5f", "."})
    EXPECT_THROW(StrToFloat(text), ConvertError) << '"' << text << '"';
}

TEST(StrToFloat, GivesTheNearestSinglePrecisionValue) {
  // Values as the devices and Save write them: up to nine significant digits, fixed or with
  // an exponent, with and without blanks. The C library's conversion is the reference.
  std::mt19937 rng(2024);
  char text[64];
  for (int i = 0; i < 200000; ++i) {
    const int digits = 1 + static_cast<int>(rng() % 9);
    long mantissa = static_cast<long>(rng() % 1000000000L);
    for (int d = digits; d < 9; ++d) mantissa /= 10;
    const int scale = static_cast<int>(rng() % 12);
    const bool negative = rng() % 2;
    switch (rng() % 3) {
      case 0: {  // fixed point
        const long p = 1;
        long whole = mantissa, frac = 0, pow10 = p;
        for (int k = 0; k < scale; ++k) pow10 *= 10;
        whole = mantissa / pow10;
        frac = mantissa % pow10;
        if (scale == 0)
          std::snprintf(text, sizeof text, "%s%ld", negative ? "-" : "", whole);
        else
          std::snprintf(text, sizeof text, "%s%ld.%0*ld", negative ? "-" : "", whole, scale, frac);
        break;
      }
      case 1:  // exponent
        std::snprintf(text, sizeof text, "%s%ld.%ldE%+d", negative ? "-" : "", mantissa % 10,
                      mantissa / 10, static_cast<int>(rng() % 60) - 30);
        break;
      default:  // right-aligned like "%7.4f"
        std::snprintf(text, sizeof text, "%9.4f",
                      (negative ? -1.0 : 1.0) * static_cast<double>(mantissa) / 1e6);
        break;
    }
    const float expect = std::strtof(text, nullptr);
    ASSERT_EQ(StrToFloat(text), expect) << '"' << text << '"';
  }
  // Plain decimals of every scale across the whole range of 24-bit mantissas, the most
  // common values of all and read by a quicker way than the rest.
  for (long m = 0; m <= (1L << 24); m += 251) {
    for (int scale = 0; scale <= 8; ++scale) {
      long pow10 = 1;
      for (int k = 0; k < scale; ++k) pow10 *= 10;
      if (scale == 0)
        std::snprintf(text, sizeof text, "-%ld", m);
      else
        std::snprintf(text, sizeof text, "-%ld.%0*ld", m / pow10, scale, m % pow10);
      ASSERT_EQ(std::bit_cast<std::uint32_t>(StrToFloat(text)),
                std::bit_cast<std::uint32_t>(std::strtof(text, nullptr)))
          << '"' << text << '"';
    }
  }
}

// Short fields of digits, full stops, minus signs and the characters next to the digits in
// every arrangement: a plain decimal ("-"? digits with at most one stop, and a digit
// somewhere) gives the nearest value, any other arrangement is refused.
TEST(StrToFloat, ShortFieldsOfDigitsStopsAndSigns) {
  std::mt19937 rng(77);
  const std::string alphabet = "0123456789.-.0:/";
  const std::regex plain(R"(-?(\d+\.?\d*|\.\d+))");
  for (int i = 0; i < 300000; ++i) {
    std::string text(1 + rng() % 10, ' ');
    for (char& c : text) c = alphabet[rng() % alphabet.size()];
    if (std::regex_match(text, plain)) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(StrToFloat(text)),
                std::bit_cast<std::uint32_t>(std::strtof(text.c_str(), nullptr)))
          << '"' << text << '"';
    } else {
      EXPECT_THROW(StrToFloat(text), ConvertError) << '"' << text << '"';
    }
  }
}

TEST(ValueOrZero, EmptyFieldGivesZeroButBlanksMustConvert) {
  EXPECT_EQ(ValueOrZero(""), 0.0f);
  EXPECT_EQ(ValueOrZero("2.5"), 2.5f);
  EXPECT_THROW(ValueOrZero("x"), ConvertError);
}

TEST(ConvertError, NamesTheTextThatFailed) {
  try {
    StrToFloat("12abc");
    FAIL() << "no error";
  } catch (const ConvertError& e) {
    EXPECT_NE(std::string(e.what()).find("12abc"), std::string::npos) << e.what();
  }
  try {
    StrToInt("9q");
    FAIL() << "no error";
  } catch (const ConvertError& e) {
    EXPECT_NE(std::string(e.what()).find("9q"), std::string::npos) << e.what();
  }
}

struct DateCase {
  int y, mo, d, h, mi, s;
};

TEST(EncodeDateTime, CountsDaysFrom18991230) {
  EXPECT_EQ(EncodeDateTime({1899, 12, 30, 0, 0, 0}, "t"), 0.0);
  EXPECT_EQ(EncodeDateTime({1900, 1, 1, 0, 0, 0}, "t"), 2.0);
  EXPECT_EQ(EncodeDateTime({1899, 12, 29, 0, 0, 0}, "t"), -1.0);
  // clang-format off
  const DateCase valid[] = {
      {2021,  3,  4,  5,  6,  7},
      {2020,  2, 29,  0,  0,  0},  // leap years: every fourth,
      {2000,  2, 29, 12,  0,  0},  // and every 400th
      {2021, 12, 31, 23, 59, 59},
      {   1,  1,  1,  0,  0,  0},  // the first and last years
      {9999, 12, 31,  0,  0,  0},
      {1970,  1,  1,  0,  0,  1},
  };
  // clang-format on
  for (const auto& c : valid) {
    const double v = EncodeDateTime({c.y, c.mo, c.d, c.h, c.mi, c.s}, "t");
    EXPECT_NEAR(v, DateTime(c.y, c.mo, c.d, c.h, c.mi, c.s),
                test::kDateTol * std::max(1.0, std::fabs(v)))
        << c.y << "/" << c.mo << "/" << c.d;
  }
}

TEST(EncodeDateTime, RefusesImpossibleDatesAndTimes) {
  // clang-format off
  const DateCase invalid[] = {
      // Days the month does not have.
      { 2021,  2, 29,  0,  0,  0}, { 2021,  2, 30,  0,  0,  0}, { 1900,  2, 29,  0,  0,  0},
      { 2021,  4, 31,  0,  0,  0},
      // Fields out of their range.
      { 2021,  0,  4,  0,  0,  0}, { 2021, 13,  4,  0,  0,  0},
      { 2021,  3,  0,  0,  0,  0}, { 2021,  3, 32,  0,  0,  0},
      {    0,  1,  1,  0,  0,  0}, {10000,  1,  1,  0,  0,  0},
      { 2021,  3,  4, 24,  0,  0}, { 2021,  3,  4,  0, 60,  0}, { 2021,  3,  4,  0,  0, 60},
      { 2021,  3,  4, -1,  0,  0}, { 2021,  3,  4,  0, -1,  0}, { 2021,  3,  4,  0,  0, -1},
  };
  // clang-format on
  for (const auto& c : invalid)
    EXPECT_THROW(EncodeDateTime({c.y, c.mo, c.d, c.h, c.mi, c.s}, "t"), ConvertError)
        << c.y << "/" << c.mo << "/" << c.d << " " << c.h << ":" << c.mi << ":" << c.s;
}

TEST(EncodeTime, IsTheExactFractionOfADay) {
  EXPECT_EQ(EncodeTime(0, 0, 0, "t"), 0.0);
  EXPECT_EQ(EncodeTime(0, 0, 5, "t"), 5 / 86400.0);
  EXPECT_EQ(EncodeTime(12, 34, 56, "t"), (12 * 3600 + 34 * 60 + 56) / 86400.0);
  EXPECT_EQ(EncodeTime(23, 59, 59, "t"), 86399 / 86400.0);
  EXPECT_THROW(EncodeTime(24, 0, 0, "t"), ConvertError);
  EXPECT_THROW(EncodeTime(25, 0, 0, "t"), ConvertError);
  EXPECT_THROW(EncodeTime(0, 60, 0, "t"), ConvertError);
  EXPECT_THROW(EncodeTime(0, 0, 60, "t"), ConvertError);
}

TEST(FormatDateTime, ShowsEverySecondOfADayExactly) {
  // Start time plus elapsed time must never print as the second before.
  const double start = EncodeDateTime({2021, 3, 4, 0, 0, 0}, "t");
  char expect[32];
  for (int s = 0; s < 86400; ++s) {
    const double v = start + EncodeTime(s / 3600, s / 60 % 60, s % 60, "t");
    std::snprintf(expect, sizeof expect, "2021/03/04 %02d:%02d:%02d", s / 3600, s / 60 % 60,
                  s % 60);
    ASSERT_EQ(FormatDateTime(v), expect);
  }
  EXPECT_EQ(
      FormatDateTime(EncodeDateTime({2021, 3, 4, 5, 6, 7}, "t") + EncodeTime(23, 59, 59, "t")),
      "2021/03/05 05:06:06");
  EXPECT_EQ(FormatDateTime(0.0), "1899/12/30 00:00:00");
  EXPECT_EQ(FormatDateTime(DateTime(2000, 2, 29, 23, 59, 59)), "2000/02/29 23:59:59");
}

}  // namespace
}  // namespace lumetra
