/*
 * Converts between calendar parts and the CRM's day-count doubles through a day count from 1970,
 * shifted by kEpochOffset, the day number of 30 December 1899. Now, Today, FirstOfMonth and
 * FormatDateTime are all built on EncodeDate, EncodeDateTime and DecodeDateTime.
 */
#include "platform/datetime.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

namespace zv {
namespace {

// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar.
constexpr long DaysFromCivil(int y, int m, int d) {
  // Years start in March, so the leap day ends a year: January and February count with the year
  // before, e.g. 2000-02-29 gives y 1999.
  y -= m <= 2;
  // Floors toward minus infinity: y = -1 gives (-1 - 399) / 400 = -1.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  // March is day 0; January (m 1, shifted by 9) gives (153 * 10 + 2) / 5 = 306.
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(long z, int& y, int& m, int& d) {
  z += 719468;
  // Floors toward minus infinity like DaysFromCivil, so days before 0000-03-01 fall in era -1.
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// constexpr, so dates encoded by other files' static initialisers are right too.
constexpr long kEpochOffset = DaysFromCivil(1899, 12, 30);

}  // namespace

TDateTime EncodeDate(int year, int month, int day) {
  return static_cast<double>(DaysFromCivil(year, month, day) - kEpochOffset);
}

TDateTime EncodeDateTime(const DateTimeParts& p) {
  // Example: 12:00:00.000 gives 43200000 / 86400000 = 0.5.
  const double time = (p.hour * 3600000.0 + p.minute * 60000.0 + p.second * 1000.0 + p.millisecond) / 86400000.0;
  // Example: 29 December 1899 06:00 has date -1 and time 0.25, so it is stored as -1.25.
  const double date = EncodeDate(p.year, p.month, p.day);
  // Before day 0 the fraction counts forward from the date, as the CRM stores it.
  return date >= 0 ? date + time : date - time;
}

DateTimeParts DecodeDateTime(TDateTime t) {
  DateTimeParts p;
  double whole = std::trunc(t);
  // The time is read from the absolute fraction, as EncodeDateTime writes it; rounding may reach a
  // whole day, e.g. a fraction of 0.99999999999, which then moves to the next day away from zero.
  long long ms = std::llround(std::fabs(t - whole) * 86400000.0);
  if (ms >= 86400000LL) {
    ms -= 86400000LL;
    whole += t >= 0 ? 1 : -1;
  }
  CivilFromDays(static_cast<long>(whole) + kEpochOffset, p.year, p.month, p.day);
  p.hour = static_cast<int>(ms / 3600000);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.millisecond = static_cast<int>(ms % 1000);
  return p;
}

TDateTime Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&secs, &local);
  // The milliseconds come from the same clock reading as secs, so they belong to the second shown.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return EncodeDateTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                         local.tm_sec, static_cast<int>(ms)});
}

TDateTime Today() { return std::trunc(Now()); }

TDateTime FirstOfMonth(TDateTime t, int months) {
  const auto p = DecodeDateTime(t);
  int index = p.year * 12 + (p.month - 1) + months;
  // Floor division keeps negative indices in the year before: index -1 gives year -1 and month -1
  // + 12 + 1 = 12.
  int year = index >= 0 ? index / 12 : (index - 11) / 12;
  return EncodeDate(year, index - year * 12 + 1, 1);
}

std::string FormatDateTime(std::string_view pattern, TDateTime t) {
  const auto p = DecodeDateTime(t);
  std::string out;
  bool after_hour = false;
  for (std::size_t i = 0; i < pattern.size();) {
    auto starts = [&](std::string_view token) { return pattern.substr(i, token.size()) == token; };
    if (starts("yyyy")) {
      out += fmt::format("{:04}", p.year), i += 4, after_hour = false;
    } else if (starts("zzz")) {
      out += fmt::format("{:03}", p.millisecond), i += 3;
    } else if (starts("mm")) {
      // Only hh sets after_hour and only yyyy, mm and nn clear it, so in "hh:mm" the copied ':'
      // keeps it and mm gives minutes.
      out += fmt::format("{:02}", after_hour ? p.minute : p.month), i += 2, after_hour = false;
    } else if (starts("dd")) {
      out += fmt::format("{:02}", p.day), i += 2;
    } else if (starts("hh")) {
      out += fmt::format("{:02}", p.hour), i += 2, after_hour = true;
    } else if (starts("nn")) {
      out += fmt::format("{:02}", p.minute), i += 2, after_hour = false;
    } else if (starts("ss")) {
      out += fmt::format("{:02}", p.second), i += 2;
    } else {
      out += pattern[i++];
    }
  }
  return out;
}

}  // namespace zv
