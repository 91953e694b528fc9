/*
 * Lists the months of a period and writes one month as the year, a dot and the month in two
 * digits.
 */
#include "stages/removal_period.h"

#include "platform/text.h"

namespace zv {

std::vector<YearMonth> MonthsOfPeriod(YearMonth first, YearMonth last) {
  std::vector<YearMonth> months;
  // Inner years run from January to December; e.g. 2024.11 to 2025.02 gives four months.
  for (int year = first.year; year <= last.year; ++year)
    for (int month = year == first.year ? first.month : 1; month <= (year == last.year ? last.month : 12); ++month)
      months.push_back({year, month});
  return months;
}

std::string MonthText(int year, int month) {
  // Month 3 is padded on the left to 03; months 10 to 12 already have two digits.
  return std::to_string(year) + "." + text::PadText(std::to_string(month), '0', 2, text::PadSide::kLeft);
}

}  // namespace zv
