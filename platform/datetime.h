#pragma once

#include <string>
#include <string_view>

// Date-times as the CRM and the run logs know them: a day count with the time of
// day as the fraction, day 0 being 30 December 1899 at 00:00. A null date reads
// as that zero date.
namespace zv {

using TDateTime = double;

struct DateTimeParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

TDateTime EncodeDateTime(const DateTimeParts& p);
TDateTime EncodeDate(int year, int month, int day);
DateTimeParts DecodeDateTime(TDateTime t);

// The current local date and time; Today() is today at 00:00.
TDateTime Now();
TDateTime Today();

// The first day of the month of t, at 00:00, moved by `months` calendar months.
TDateTime FirstOfMonth(TDateTime t, int months = 0);

// Formats with the pattern letters the run log uses: yyyy, mm, dd, hh, nn, ss, zzz;
// every other character is copied. "mm" right after "hh" also means minutes.
std::string FormatDateTime(std::string_view pattern, TDateTime t);

}  // namespace zv
