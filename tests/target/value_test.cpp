/*
 * Checks Value's conversions between null, integers, floats, strings and date-times, and the
 * conversion of TDateTime day counts to Firebird's ISC_TIMESTAMP and back. Strings use a comma as
 * the decimal separator, and date-times print as dd.mm.yyyy hh:nn:ss.
 */
#include "target/value.h"

#include <gtest/gtest.h>

#include "platform/error.h"
#include "target/message.h"

namespace zv::fb {
namespace {

TEST(Value, NullReadsAsZeroEmptyOrZeroDate) {
  // A default-constructed Value is null, and reading it as any kind gives that kind's zero instead
  // of throwing.
  const Value null;
  EXPECT_TRUE(null.IsNull());
  EXPECT_EQ(null.AsInteger(), 0);
  EXPECT_EQ(null.AsFloat(), 0.0);
  EXPECT_EQ(null.AsString(), "");
  EXPECT_EQ(null.AsDateTime(), 0.0);
}

TEST(Value, NumbersConvertBetweenKinds) {
  // Floats round to the nearest integer: 2.5 gives 3, -2.4 gives -2. Strings are trimmed before
  // parsing, as " 42 " shows.
  EXPECT_EQ(Value(2.5).AsInteger(), 3);
  EXPECT_EQ(Value(-2.4).AsInteger(), -2);
  EXPECT_EQ(Value(std::int64_t{7}).AsFloat(), 7.0);
  EXPECT_EQ(Value(" 42 ").AsInteger(), 42);
  EXPECT_EQ(Value("12,5").AsFloat(), 12.5);
  EXPECT_EQ(Value(std::int64_t{-15}).AsString(), "-15");
  EXPECT_EQ(Value(12.5).AsString(), "12,5");
}

TEST(Value, BadConversionsRaise) {
  // Unparsable text, an empty string, an int64 beyond the int range and a date in ISO form all
  // throw Error.
  EXPECT_THROW(Value("abc").AsInteger(), Error);
  EXPECT_THROW(Value("").AsFloat(), Error);
  EXPECT_THROW(Value(std::int64_t{5000000000}).AsInteger(), Error);
  EXPECT_THROW(Value("2024-01-01").AsDateTime(), Error);
}

TEST(Value, DateTimesKeepTheirDayCount) {
  const TDateTime t = EncodeDateTime({2024, 3, 15, 14, 7, 9, 0});
  EXPECT_EQ(Value(DateTimeValue{t}).AsDateTime(), t);
  EXPECT_EQ(Value(DateTimeValue{t}).AsString(), "15.03.2024 14:07:09");
}

TEST(Timestamp, DayZeroAndRoundTrip) {
  const ISC_TIMESTAMP zero = ToTimestamp(0);
  EXPECT_EQ(zero.timestamp_date, 15018);  // 30.12.1899 counted from 17.11.1858
  EXPECT_EQ(zero.timestamp_time, 0u);
  // Each value must survive ToTimestamp then FromTimestamp to double precision, including
  // fractions of a day (1/24 is one hour) and a time on the timestamp's own day zero.
  for (TDateTime t : {0.0, 1.0 / 24, 45366.5, EncodeDateTime({2024, 3, 15, 23, 59, 59, 999}),
                      EncodeDateTime({1858, 11, 17, 6, 0, 0, 0})}) {
    EXPECT_DOUBLE_EQ(FromTimestamp(ToTimestamp(t)), t) << t;
  }
  // timestamp_time counts ten-thousandths of a second: 01:02:03.004 is 3723 seconds, times 10000,
  // plus 40, giving 37230040.
  EXPECT_EQ(ToTimestamp(EncodeDateTime({2024, 3, 15, 1, 2, 3, 4})).timestamp_time,
            ((1u * 60 + 2) * 60 + 3) * 10000 + 40);
}

// Every year Firebird's timestamp holds, before day 0 too, keeps its date and time.
TEST(Timestamp, YearsOneTo9999RoundTrip) {
  const DateTimeParts cases[] = {
      {1, 1, 1, 0, 0, 0, 0},       {1, 1, 1, 23, 59, 59, 999},      {1753, 1, 1, 0, 0, 0, 0},
      {1800, 12, 27, 18, 0, 0, 0}, {1899, 12, 29, 23, 59, 59, 999}, {1899, 12, 31, 12, 0, 0, 0},
      {9999, 12, 31, 0, 0, 0, 0},  {9999, 12, 31, 23, 59, 59, 999},
  };
  for (const DateTimeParts& c : cases) {
    const TDateTime t = EncodeDateTime(c);
    // The comparison uses text formatted to the millisecond, so rounding below a millisecond
    // passes while a wrong day or time does not.
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", FromTimestamp(ToTimestamp(t))),
              FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", t))
        << c.year;
  }
  EXPECT_EQ(ToTimestamp(EncodeDate(1, 1, 1)).timestamp_date, -678575);  // 01.01.0001 counted from 17.11.1858
  EXPECT_EQ(ToTimestamp(EncodeDate(9999, 12, 31)).timestamp_date, 2973483);
}

}  // namespace
}  // namespace zv::fb
