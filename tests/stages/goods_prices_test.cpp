// The net price and the VAT text the goods stage derives from a source product.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "stages/goods_prices.h"

namespace zv {
namespace {

// expected is empty where NetPrice must give no value.
struct NetCase {
  const char* name;
  double gross;
  double vat_percent;
  std::optional<double> expected;
};

// Prints only the name, so failure messages stay short.
void PrintTo(const NetCase& c, std::ostream* os) { *os << c.name; }

class NetPriceTest : public ::testing::TestWithParam<NetCase> {};

// Presence must match first. EXPECT_DOUBLE_EQ then allows only a few ULPs of difference.
TEST_P(NetPriceTest, IsTheGrossPriceWithoutTheTaxToTheGrosz) {
  const NetCase& c = GetParam();
  const std::optional<double> net = NetPrice(c.gross, c.vat_percent);
  ASSERT_EQ(net.has_value(), c.expected.has_value());
  if (net) {
    EXPECT_DOUBLE_EQ(*net, *c.expected);
  }
}

// Worked values: 10 / 1.23 = 8.1300… gives 8.13, and 100 / 1.08 = 92.592… gives 92.59. The value
// 1e30 yields nothing.
INSTANTIATE_TEST_SUITE_P(Cases, NetPriceTest,
                         ::testing::Values(NetCase{"Exact", 123, 23, 100.0}, NetCase{"RoundedDown", 10, 23, 8.13},
                                           // 1.005 is stored just below the half; it still rounds up.
                                           NetCase{"NoTaxJustBelowHalf", 1.005, 0, 1.01},
                                           NetCase{"ReducedRate", 100, 8, 92.59},
                                           NetCase{"FractionalRate", 107.5, 7.5, 100.0},
                                           NetCase{"NegativePrice", -12.3, 23, -10.0}, NetCase{"ZeroPrice", 0, 23, 0.0},
                                           // -100 leaves no divisor.
                                           NetCase{"NoDivisor", 50, -100, std::nullopt},
                                           NetCase{"OutOfRange", 1e30, 0, std::nullopt}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

struct VatCase {
  const char* name;
  const char* rate;
  const char* expected;
};

void PrintTo(const VatCase& c, std::ostream* os) { *os << c.name; }

class VatTextTest : public ::testing::TestWithParam<VatCase> {};

// Only a plain whole number, sign included, gains a percent sign: "23" becomes "23%", while "zw",
// "7,5" and blank-padded text pass through unchanged.
TEST_P(VatTextTest, MarksWholeNumbersAsPercent) { EXPECT_EQ(VatText(GetParam().rate), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Cases, VatTextTest,
                         ::testing::Values(VatCase{"Whole", "23", "23%"}, VatCase{"Zero", "0", "0%"},
                                           VatCase{"Negative", "-100", "-100%"}, VatCase{"Exempt", "zw", "zw"},
                                           VatCase{"NotTaxed", "np", "np"}, VatCase{"DecimalComma", "7,5", "7,5"},
                                           VatCase{"Empty", "", ""}, VatCase{"SignOnly", "-", "-"},
                                           // Blanks make it no number: the text stays as it is.
                                           VatCase{"TrailingBlank", "23 ", "23 "}, VatCase{"LeadingBlank", " 8", " 8"}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace zv
