/*
 * Checks the day-count date encoding, its decoding, pattern formatting, and the fixed
 * day.month.year texts with comma decimals and dot thousands groups. EncodeDate gives whole days
 * counted from 1899-12-30. EncodeDateTime adds the time of day as a fraction. FormatDateTime
 * renders patterns such as yyyy-mm-dd hh:nn:ss.zzz from that number.
 */
#include "platform/datetime.h"

#include <gtest/gtest.h>

#include <cmath>

#include <fmt/format.h>

#include "platform/formatting.h"

namespace zv {
namespace {

TEST(DateTime, DayZeroIsThe30thOfDecember1899) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  // Day 0 is 30 December, so 31 December is 1 and 1 January 1900 is 2.
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
  EXPECT_EQ(EncodeDate(2024, 3, 15), 45366.0);
}

TEST(DateTime, DecodeRoundTrips) {
  const TDateTime t = EncodeDateTime({2024, 3, 5, 14, 7, 9, 45});
  const auto p = DecodeDateTime(t);
  EXPECT_EQ(p.year, 2024);
  EXPECT_EQ(p.month, 3);
  EXPECT_EQ(p.day, 5);
  EXPECT_EQ(p.hour, 14);
  EXPECT_EQ(p.minute, 7);
  EXPECT_EQ(p.second, 9);
  EXPECT_EQ(p.millisecond, 45);
}

// Across the calendar the CRM and the source can hold, before day 0 too,
// where the time of day counts forward from the date.
TEST(DateTime, YearsOneTo9999RoundTripWithTheirTime) {
  const DateTimeParts cases[] = {
      {1, 1, 1, 0, 0, 0, 0},           {1, 1, 1, 23, 59, 59, 999},      {100, 2, 28, 12, 0, 0, 0},
      {1582, 10, 15, 6, 30, 0, 0},     {1753, 1, 1, 0, 0, 0, 0},        {1800, 12, 27, 18, 0, 0, 0},
      {1800, 12, 28, 0, 0, 0, 1},      {1899, 12, 29, 23, 59, 59, 999}, {1899, 12, 30, 0, 0, 0, 0},
      {1899, 12, 31, 12, 0, 0, 0},     {2024, 2, 29, 8, 15, 30, 250},   {9999, 12, 31, 0, 0, 0, 0},
      {9999, 12, 31, 23, 59, 59, 999},
  };
  for (const DateTimeParts& c : cases) {
    // The expected text is built from the same parts, zero-padded to the pattern's widths, so each
    // case checks encoding and formatting together.
    const std::string text = fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", c.year, c.month, c.day, c.hour,
                                         c.minute, c.second, c.millisecond);
    const TDateTime t = EncodeDateTime(c);
    // Truncating toward zero must give the date's day even for negative days, where the time
    // fraction counts forward from the date.
    EXPECT_EQ(std::trunc(t), EncodeDate(c.year, c.month, c.day)) << text;
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", t), text);
  }
  EXPECT_EQ(EncodeDate(1753, 1, 1), -53688.0);
  EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465.0);
}

TEST(DateTime, FirstOfMonthCrossesYears) {
  const TDateTime march15 = EncodeDate(2024, 3, 15);
  EXPECT_EQ(FirstOfMonth(march15), EncodeDate(2024, 3, 1));
  EXPECT_EQ(FirstOfMonth(march15, -2), EncodeDate(2024, 1, 1));
  EXPECT_EQ(FirstOfMonth(march15, -3), EncodeDate(2023, 12, 1));
  // Going back 27 months from March 2024: 24 months reach March 2022, and three more reach
  // December 2021.
  EXPECT_EQ(FirstOfMonth(march15, -27), EncodeDate(2021, 12, 1));
}

TEST(DateTime, FormatsRunLogPatterns) {
  const TDateTime t = EncodeDateTime({2024, 3, 5, 14, 7, 9, 0});
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", t), "2024-03-05 14:07:09");
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd_hh.nn", t), "2024-03-05_14.07");
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd", t), "2024-03-05");
}

TEST(Formatting, DefaultTextsAreDayMonthYear) {
  EXPECT_EQ(fmt_settings::DateTimeToStr(EncodeDateTime({2024, 3, 5, 14, 7, 9, 0})), "05.03.2024 14:07:09");
  EXPECT_EQ(fmt_settings::DateTimeToStr(EncodeDate(2024, 3, 5)), "05.03.2024");
  // FloatToStr uses the comma separator but does not pad to two places, unlike CurrToStr below.
  EXPECT_EQ(fmt_settings::FloatToStr(12.5), "12,5");
}

TEST(Formatting, AmountsWithTwoDecimalsAndThousandsGroups) {
  // Rounding comes before grouping, so 999.999 becomes 1.000,00 and gains a group. Likewise -0.004
  // rounds to zero and loses its minus sign.
  const std::pair<double, const char*> cases[] = {
      {0, "0,00"},
      {12.5, "12,50"},
      {999.999, "1.000,00"},
      {1234.5, "1.234,50"},
      {-1234567.891, "-1.234.567,89"},
      {-0.004, "0,00"},
      {100000, "100.000,00"},
  };
  // The value is streamed on failure so the failing case is named.
  for (const auto& [value, text] : cases) EXPECT_EQ(fmt_settings::CurrToStr(value), text) << value;
}

}  // namespace
}  // namespace zv
