#pragma once

#include <string>
#include <vector>

// The months the removal of invoices compares, from the start of the analysed
// period to the month of the newest source document.
namespace zv {

struct YearMonth {
  int year = 0;
  int month = 0;  // 1..12
  bool operator==(const YearMonth&) const = default;
};

// Every month from `first` to `last`, both included, across year ends; none
// when `last` comes before `first`.
std::vector<YearMonth> MonthsOfPeriod(YearMonth first, YearMonth last);

// "2026.03": the year and the month with two digits.
std::string MonthText(int year, int month);

}  // namespace zv
