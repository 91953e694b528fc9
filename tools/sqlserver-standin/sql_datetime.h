#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// SQL Server's datetime: a day count from 1900-01-01 and the time of day in
// ticks of 1/300 second. Inside this server a datetime is a double: the day
// count with the time as the fraction, so CAST(36163 AS DATETIME) is 36163.0
// and the two conversions of a day number are plain arithmetic.
namespace zv::standin {

struct DateTimeValue {
  std::int32_t days = 0;
  std::uint32_t ticks = 0;  // 0 .. 25919999
};

inline constexpr double kMinDateTime = -53690.0;   // 1753-01-01
inline constexpr double kMaxDateTime = 2958464.0;  // 10000-01-01, exclusive

// Rounds to whole ticks, as SQL Server stores the value.
DateTimeValue SplitDateTime(double days);
double JoinDateTime(DateTimeValue v);
bool InDateTimeRange(double days);

struct CivilDate {
  int year = 1900, month = 1, day = 1;
};
CivilDate DateOf(double days);
double DaysOf(int year, int month, int day);

// Reads the literal forms SQL Server takes for datetime: "yyyy-mm-dd",
// "yyyymmdd", either followed by " hh:mm[:ss[.fff]]" (or "T" instead of the space).
std::optional<double> ParseDateTimeText(std::string_view text);

}  // namespace zv::standin
