// Rounding of prices and quantities: half away from zero after a tiny bias,
// so that values stored just below a half still round up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>

#include "platform/error.h"
#include "stages/rounding.h"

namespace zv {
namespace {

// One input and the integer it must round to.
struct HalfAwayCase {
  const char* name;
  long double x;
  std::int64_t expected;
};

// Makes gtest print a failing case by its name instead of the struct's bytes.
void PrintTo(const HalfAwayCase& c, std::ostream* os) { *os << c.name; }

class RoundHalfAwayTest : public ::testing::TestWithParam<HalfAwayCase> {};

TEST_P(RoundHalfAwayTest, GivesTheNearestIntegerAwayFromZeroOnAHalf) {
  EXPECT_EQ(RoundHalfAway(GetParam().x), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoundHalfAwayTest,
    ::testing::Values(HalfAwayCase{"Zero", 0.0L, 0}, HalfAwayCase{"BelowHalf", 0.4L, 0}, HalfAwayCase{"Half", 0.5L, 1},
                      HalfAwayCase{"OneAndAHalf", 1.5L, 2}, HalfAwayCase{"TwoAndAHalf", 2.5L, 3},
                      HalfAwayCase{"MinusTwoAndAHalf", -2.5L, -3}, HalfAwayCase{"MinusHalf", -0.5L, -1},
                      HalfAwayCase{"MinusBelowHalf", -0.4L, 0}, HalfAwayCase{"AboveHalf", 7.6L, 8},
                      HalfAwayCase{"MinusAboveHalf", -7.6L, -8},
                      // 100.4999999999999893... as 1.005 * 100 leaves it: the bias lifts it over the half.
                      HalfAwayCase{"JustBelowHalfFromADouble", static_cast<long double>(1.005) * 100, 101},
                      HalfAwayCase{"ClearlyBelowHalf", 2.49999998L, 2},
                      // A tie left after the bias goes to the even neighbour.
                      HalfAwayCase{"TieAfterBiasToEvenDown", 0.5L - 1e-8L, 0},
                      HalfAwayCase{"TieAfterBiasToEvenUp", 1.5L - 1e-8L, 2},
                      HalfAwayCase{"MinusTieAfterBiasToEven", -(0.5L - 1e-8L), 0},
                      // So large that the bias is lost: an exact tie.
                      HalfAwayCase{"LargeTieToEven", 1e15L + 0.5L, 1000000000000000},
                      HalfAwayCase{"LargeTieToEvenUp", 1e15L + 1.5L, 1000000000000002}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// 1e19 lies beyond the int64 range, which ends near 9.22e18, and infinity and NaN have no integer
// at all; each must raise Error, not wrap or return garbage.
TEST(RoundHalfAway, RaisesWhenTheResultHasNoInteger) {
  for (long double x :
       {1e19L, -1e19L, std::numeric_limits<long double>::infinity(), std::numeric_limits<long double>::quiet_NaN()}) {
    EXPECT_THROW(RoundHalfAway(x), Error) << static_cast<double>(x);
  }
}

// A negative decimals rounds to tens or hundreds instead of fractions.
struct DecimalsCase {
  const char* name;
  int decimals;
  double x;
  double expected;
};

void PrintTo(const DecimalsCase& c, std::ostream* os) { *os << c.name; }

class RoundToDecimalsTest : public ::testing::TestWithParam<DecimalsCase> {};

TEST_P(RoundToDecimalsTest, RoundsAtTheGivenPlace) {
  const DecimalsCase& c = GetParam();
  // The result goes through double, and EXPECT_DOUBLE_EQ allows a few units in the last place,
  // since 1.01 itself has no exact double.
  EXPECT_DOUBLE_EQ(static_cast<double>(RoundToDecimals(c.decimals, c.x)), c.expected);
}

// 1.005 times 100 is just below 100.5, so only the bias gives 1.01. 10/1.23 is 8.1300813…, which
// gives 8.13. With −2 places, 1250 is a half of a hundred and goes away from zero to 1300, as −15
// at −1 place goes to −20.
INSTANTIATE_TEST_SUITE_P(Cases, RoundToDecimalsTest,
                         ::testing::Values(
                             // Both are stored just below the half as doubles.
                             DecimalsCase{"OneAndFiveThousandths", 2, 1.005, 1.01},
                             DecimalsCase{"TwoSixSevenFive", 2, 2.675, 2.68},
                             DecimalsCase{"MinusTwoSixSevenFive", 2, -2.675, -2.68},
                             DecimalsCase{"MinusOneAndFiveThousandths", 2, -1.005, -1.01},
                             DecimalsCase{"NetOfTen", 2, 10 / 1.23, 8.13}, DecimalsCase{"Down", 2, 1.004999, 1.0},
                             DecimalsCase{"Whole", 0, 2.5, 3.0}, DecimalsCase{"ThreePlaces", 3, 1.0005, 1.001},
                             DecimalsCase{"Hundreds", -2, 1250, 1300}, DecimalsCase{"MinusTens", -1, -15, -20},
                             DecimalsCase{"AlreadyRound", 2, 12.34, 12.34}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace zv
