/*
 * Checks the texts of run log lines: a documents-per-second rate behind a given indent, the
 * summary of four counters, and the run's duration. The rate table is traced as rows * 1000 /
 * elapsed_ms with exact halves rounded to even, and zero elapsed time gives no line at all.
 */
#include "engine/run_log_lines.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zv {
namespace {

struct RateCase {
  std::uint64_t rows;
  std::uint32_t elapsed_ms;
  // std::nullopt when no rate line is expected.
  std::optional<std::string> line;
};

std::ostream& operator<<(std::ostream& os, const RateCase& c) {
  return os << c.rows << " rows in " << c.elapsed_ms << " ms";
}

class RateLineTest : public ::testing::TestWithParam<RateCase> {};

// Rate is rows * 1000 / elapsed_ms; for example, 5 rows in 2000 ms is 2.5 and rounds to the even
// 2, while 7 rows is 3.5 and rounds to 4.
TEST_P(RateLineTest, RoundsHalvesToEven) {
  const RateCase& c = GetParam();
  EXPECT_EQ(RateLine(kPageIndent, c.rows, c.elapsed_ms), c.line);
}

// The last rows stress large operands: 4294967 rows in 4294967295 ms is 4294967000 / 4294967295,
// about 0.99999993, giving 1; 10^10 rows in 1 ms gives 10^13; 2000001 rows in 4000000 ms is
// 500.00025, giving 500.
INSTANTIATE_TEST_SUITE_P(Table, RateLineTest,
                         ::testing::Values(RateCase{10, 0, std::nullopt},  // no time passed: no line
                                           RateCase{0, 0, std::nullopt}, RateCase{0, 250, "    0 dokumentów/s"},
                                           RateCase{1, 2000, "    0 dokumentów/s"},       // 0.5 -> 0 (even)
                                           RateCase{3, 2000, "    2 dokumentów/s"},       // 1.5 -> 2
                                           RateCase{5, 2000, "    2 dokumentów/s"},       // 2.5 -> 2
                                           RateCase{7, 2000, "    4 dokumentów/s"},       // 3.5 -> 4
                                           RateCase{1001, 2000, "    500 dokumentów/s"},  // 500.5 -> 500
                                           RateCase{1003, 2000, "    502 dokumentów/s"},  // 501.5 -> 502
                                           RateCase{1, 3, "    333 dokumentów/s"},        // 333.33 -> 333
                                           RateCase{2, 3, "    667 dokumentów/s"},        // 666.67 -> 667
                                           RateCase{5000, 1000, "    5000 dokumentów/s"},
                                           RateCase{1000000001u, 2000u, "    500000000 dokumentów/s"},  // .5 -> even
                                           RateCase{1000000003u, 2000u, "    500000002 dokumentów/s"},  // .5 -> even
                                           RateCase{2000001u, 4000000u, "    500 dokumentów/s"},  // just above .25
                                           RateCase{4294967u, 4294967295u, "    1 dokumentów/s"},
                                           RateCase{10000000000ull, 1u, "    10000000000000 dokumentów/s"}));

// kTotalIndent is two spaces against kPageIndent's four, and an empty indent leaves no leading
// space.
TEST(RateLine, UsesTheGivenIndent) {
  EXPECT_EQ(RateLine(kTotalIndent, 3, 1000), "  3 dokumentów/s");
  EXPECT_EQ(RateLine("", 3, 1000), "3 dokumentów/s");
}

TEST(SummaryLine, NamesTheFourCounters) {
  // The arguments are new, old, rejected and updated, in the order they appear in the text.
  EXPECT_EQ(SummaryLine(1, 20, 0, 300), "Nowych: 1, starych: 20, odrzutow: 0, zaktualizowanych: 300");
}

struct DurationCase {
  std::uint32_t elapsed_ms;
  const char* text;
};

std::ostream& operator<<(std::ostream& os, const DurationCase& c) { return os << c.elapsed_ms << " ms"; }

class RunDurationTextTest : public ::testing::TestWithParam<DurationCase> {};

// Hours are not limited to two digits; after the dot comes the millisecond count as an unpadded
// number, so 187045 ms (3 min, 7 s, 45 ms) reads "00:03:07.45" and 61001 ms past 100 h reads
// "100:01:01.1".
TEST_P(RunDurationTextTest, Formats) { EXPECT_EQ(RunDurationText(GetParam().elapsed_ms), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Table, RunDurationTextTest,
                         ::testing::Values(DurationCase{187045, "00:03:07.45"}, DurationCase{0, "00:00:00.0"},
                                           DurationCase{999, "00:00:00.999"}, DurationCase{1000, "00:00:01.0"},
                                           DurationCase{3600000, "01:00:00.0"},
                                           DurationCase{3600000u * 100u + 61001u, "100:01:01.1"},
                                           DurationCase{4294967295u, "1193:02:47.295"}));

}  // namespace
}  // namespace zv
