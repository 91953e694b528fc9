// The values a warehouse document and its items get from the source's.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>
#include <string>

#include "stages/warehouse_item_key.h"
#include "stages/warehouse_values.h"

namespace zv {
namespace {

// One case of the mapping from a source document type to a warehouse document kind; `name` only
// labels the case in test output.
struct KindCase {
  const char* name;
  int type;
  int kind;
};

// Lets gtest print the case by its name instead of dumping the struct's bytes.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class WarehouseDocKindTest : public testing::TestWithParam<KindCase> {};

// Only types 5, 6 and 12 map to a kind; every other tested type, zero and negatives included,
// yields -1.
TEST_P(WarehouseDocKindTest, FollowsTheSourceType) { EXPECT_EQ(WarehouseDocKind(GetParam().type), GetParam().kind); }

// The lambda turns each case's name into the generated test name, for example
// Types/WarehouseDocKindTest.Transfer.
INSTANTIATE_TEST_SUITE_P(Types, WarehouseDocKindTest,
                         testing::Values(KindCase{"ExternalReceipt", 5, 5}, KindCase{"ExternalIssue", 6, 2},
                                         KindCase{"Transfer", 12, 0}, KindCase{"Invoice", 1, -1},
                                         KindCase{"Receipt", 26, -1}, KindCase{"Zero", 0, -1},
                                         KindCase{"Negative", -5, -1}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// Inputs of ItemValues and the net, discount and VAT expected from them.
struct ValuesCase {
  const char* name;
  double price;        // E_CENAT
  double final_price;  // E_CENAF
  double quantity;     // E_ILE
  // std::nullopt stands for a rate text that is not a number.
  std::optional<double> vat_rate;
  WarehouseItemValues expected;
};

void PrintTo(const ValuesCase& c, std::ostream* os) { *os << c.name; }

class ItemValuesTest : public testing::TestWithParam<ValuesCase> {};

// In these cases net is final_price times quantity, discount is price minus final_price for one
// unit, and vat is net times rate over 100; for DiscountPerUnit, 10 * 3 = 30, 12 - 10 = 2 and 30 *
// 23 / 100 = 6.9.
TEST_P(ItemValuesTest, NetDiscountAndVat) {
  const ValuesCase& c = GetParam();
  const WarehouseItemValues values = ItemValues(c.price, c.final_price, c.quantity, c.vat_rate);
  EXPECT_DOUBLE_EQ(values.net, c.expected.net);
  EXPECT_DOUBLE_EQ(values.discount, c.expected.discount);
  EXPECT_DOUBLE_EQ(values.vat, c.expected.vat);
}

// With price and quantity at the largest double, net times 200 / 100 would overflow, and the
// expected VAT is then 0.
constexpr double kHuge = std::numeric_limits<double>::max();

// The rates 0, 1 and 2 and negative rates give no VAT, while 2.5 already does (30 * 2.5 / 100 =
// 0.75). A negative quantity makes net and VAT negative but leaves the per-unit discount positive,
// and a raised price gives a negative discount.
INSTANTIATE_TEST_SUITE_P(
    Items, ItemValuesTest,
    testing::Values(
        // The discount is per unit, never multiplied by the quantity.
        ValuesCase{"DiscountPerUnit", 12, 10, 3, 23, {30, 2, 6.9}}, ValuesCase{"Rate23", 10, 10, 3, 23, {30, 0, 6.9}},
        ValuesCase{"Rate0", 10, 10, 3, 0, {30, 0, 0}}, ValuesCase{"Rate1", 10, 10, 3, 1, {30, 0, 0}},
        ValuesCase{"Rate2", 10, 10, 3, 2, {30, 0, 0}}, ValuesCase{"RateJustAbove2", 10, 10, 3, 2.5, {30, 0, 0.75}},
        ValuesCase{"FractionalRate", 100, 100, 1, 7.5, {100, 0, 7.5}},
        ValuesCase{"NegativeRate", 10, 10, 3, -100, {30, 0, 0}},
        // "zw", "np" and the like: exempt, no VAT (and the import goes on).
        ValuesCase{"RateThatIsNoNumber", 10, 10, 3, std::nullopt, {30, 0, 0}},
        ValuesCase{"NegativeQuantity", 12, 10, -2, 23, {-20, 2, -4.6}},
        ValuesCase{"PriceRaised", 10, 12, 1, 0, {12, -2, 0}},
        ValuesCase{"VatTooLargeForANumber", kHuge, kHuge, 1, 200, {kHuge, 0, 0}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// A unit text as read from the source and as it must be stored.
struct UnitCase {
  const char* name;
  std::string unit;
  std::string expected;
};

void PrintTo(const UnitCase& c, std::ostream* os) { *os << c.name; }

class WarehouseUnitTextTest : public testing::TestWithParam<UnitCase> {};

// Only ASCII letters are upper-cased, so "łokieć" becomes "łOKIEć".
TEST_P(WarehouseUnitTextTest, CutUpperCasedAndTrimmed) {
  EXPECT_EQ(WarehouseUnitText(GetParam().unit), GetParam().expected);
}

// In CutAt80Characters the 81 characters keep their first 80, ending in "ź". In BlanksBeyond80 the
// cut drops the final "b" before the trim, so the leading and trailing blanks then go and 78 'A'
// remain.
INSTANTIATE_TEST_SUITE_P(
    Units, WarehouseUnitTextTest,
    testing::Values(UnitCase{"Lower", "szt", "SZT"}, UnitCase{"Mixed", "Kg", "KG"},
                    UnitCase{"PolishLettersStay", "łokieć", "łOKIEć"}, UnitCase{"Blanks", "  op. ", "OP."},
                    UnitCase{"Empty", "", ""},
                    // 80 characters are kept, counted as characters, before the trim.
                    UnitCase{"CutAt80Characters", std::string(79, 'x') + "źy", std::string(79, 'X') + "ź"},
                    UnitCase{"BlanksBeyond80", " " + std::string(78, 'a') + " b", std::string(78, 'A')}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// The item key is the document number, an underscore and the line number; a negative document
// keeps its minus sign.
TEST(WarehouseItemKey, DocumentAndLineJoined) {
  EXPECT_EQ(WarehouseItemKey(1234, 2), "1234_2");
  EXPECT_EQ(WarehouseItemKey(-7, 10), "-7_10");
}

// A key text and the packed key it must parse to, or std::nullopt when it names no item.
struct KeyTextCase {
  const char* name;
  const char* text;
  std::optional<std::uint64_t> packed;
};

void PrintTo(const KeyTextCase& c, std::ostream* os) { *os << c.name; }

class PackedItemKeyTest : public testing::TestWithParam<KeyTextCase> {};

// Only the texts WarehouseItemKey makes name a source item.
TEST_P(PackedItemKeyTest, OfAKeyText) { EXPECT_EQ(PackedItemKey(GetParam().text), GetParam().packed); }

// Only canonical decimals are accepted: no leading zero, plus sign, "-0", blank or extra
// separator, and each part must fit in a 32-bit signed int. Hence 2147483647 parses and 2147483648
// does not.
INSTANTIATE_TEST_SUITE_P(
    Texts, PackedItemKeyTest,
    testing::Values(KeyTextCase{"Item", "1234_2", PackedItemKey(1234, 2)},
                    KeyTextCase{"NegativeDocument", "-7_10", PackedItemKey(-7, 10)},
                    KeyTextCase{"Largest", "2147483647_2147483647", PackedItemKey(2147483647, 2147483647)},
                    KeyTextCase{"LeadingZero", "01234_2", std::nullopt},
                    KeyTextCase{"TrailingBlank", "1234_2 ", std::nullopt}, KeyTextCase{"Plus", "+1234_2", std::nullopt},
                    KeyTextCase{"MinusZero", "-0_2", std::nullopt}, KeyTextCase{"NoSeparator", "12342", std::nullopt},
                    KeyTextCase{"TwoSeparators", "1_2_3", std::nullopt}, KeyTextCase{"NoLine", "1234_", std::nullopt},
                    KeyTextCase{"NoDocument", "_2", std::nullopt}, KeyTextCase{"Letters", "A1_2", std::nullopt},
                    KeyTextCase{"TooLarge", "2147483648_1", std::nullopt}, KeyTextCase{"Empty", "", std::nullopt}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// Swapped parts, a changed sign and 0 against -1 must all pack differently. The smallest int must
// also survive the round trip through WarehouseItemKey's text.
TEST(PackedItemKey, TellsEveryDocumentAndLineApart) {
  EXPECT_NE(PackedItemKey(1, 2), PackedItemKey(2, 1));
  EXPECT_NE(PackedItemKey(-1, 2), PackedItemKey(1, 2));
  EXPECT_NE(PackedItemKey(0, -1), PackedItemKey(-1, 0));
  // Written as -2147483647 - 1 because the literal 2147483648 does not fit in an int before
  // negation.
  EXPECT_EQ(PackedItemKey(WarehouseItemKey(-2147483647 - 1, 5)), PackedItemKey(-2147483647 - 1, 5));
}

}  // namespace
}  // namespace zv
