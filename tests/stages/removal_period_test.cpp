/*
 * Tests MonthsOfPeriod, which lists every month from a first to a last year-month inclusive. Each
 * month is turned into MonthText's year.month form and compared with the expected list. A last
 * month earlier than the first gives an empty list, whether it falls in the same year or in an
 * earlier one. A second test covers text::PadText, which fills a text to a length on one chosen
 * side.
 */
#include "stages/removal_period.h"

#include <gtest/gtest.h>

#include <ostream>

#include "platform/text.h"

namespace zv {
namespace {

struct PeriodCase {
  const char* name;
  YearMonth first;
  YearMonth last;
  std::vector<std::string> months;
};
// Lets gtest print a failing case by its name.
std::ostream& operator<<(std::ostream& os, const PeriodCase& c) { return os << c.name; }

class RemovalPeriod : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(RemovalPeriod, EveryMonthFromTheStartToTheNewestDocument) {
  std::vector<std::string> months;
  // Only the YearMonth fields are used, so the check covers count, order and the year rollover
  // from 12 to 1.
  for (const YearMonth& m : MonthsOfPeriod(GetParam().first, GetParam().last))
    months.push_back(MonthText(m.year, m.month));
  EXPECT_EQ(months, GetParam().months);
}

// The case names double as the test names through the last argument.
INSTANTIATE_TEST_SUITE_P(
    Table, RemovalPeriod,
    ::testing::Values(PeriodCase{"WithinAYear", {2026, 3}, {2026, 5}, {"2026.03", "2026.04", "2026.05"}},
                      PeriodCase{"AcrossAYearEnd", {2025, 11}, {2026, 2}, {"2025.11", "2025.12", "2026.01", "2026.02"}},
                      PeriodCase{"AcrossTwoYearEnds",
                                 {2024, 12},
                                 {2026, 1},
                                 {"2024.12", "2025.01", "2025.02", "2025.03", "2025.04", "2025.05", "2025.06",
                                  "2025.07", "2025.08", "2025.09", "2025.10", "2025.11", "2025.12", "2026.01"}},
                      PeriodCase{"OneMonth", {2026, 3}, {2026, 3}, {"2026.03"}},
                      PeriodCase{"EndMonthBeforeStartInTheSameYear", {2026, 3}, {2026, 2}, {}},
                      PeriodCase{"EndYearBeforeStartYear", {2026, 3}, {2025, 12}, {}},
                      // No source document: the newest date is the zero date.
                      PeriodCase{"NoSourceDocuments", {2026, 3}, {1899, 12}, {}}),
    [](const testing::TestParamInfo<PeriodCase>& param_info) { return std::string(param_info.param.name); });

TEST(PadText, FillsToTheLengthOnTheGivenSide) {
  using text::PadSide;
  EXPECT_EQ(text::PadText("3", '0', 2, PadSide::kLeft), "03");
  EXPECT_EQ(text::PadText("12", '0', 2, PadSide::kLeft), "12");
  // A text already longer than the length is returned whole, not cut.
  EXPECT_EQ(text::PadText("123", '0', 2, PadSide::kLeft), "123");
  EXPECT_EQ(text::PadText("", '0', 2, PadSide::kLeft), "00");
  EXPECT_EQ(text::PadText("ab", '.', 5, PadSide::kRight), "ab...");
  // "żó" takes four bytes in UTF-8 but is two characters, so two fill characters are added.
  EXPECT_EQ(text::PadText("żó", '*', 4, PadSide::kLeft), "**żó");  // counted in characters
}

}  // namespace
}  // namespace zv
