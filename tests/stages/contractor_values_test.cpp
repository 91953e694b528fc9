// How a contractor's source texts become the CRM's values: the address taken
// apart, the price group, two texts joined.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "stages/contractor_values.h"
#include "stages/join_non_empty.h"

namespace zv {
namespace {

// One address text and the street, house and flat it must split into, each empty where that part
// is absent.
struct AddressCase {
  const char* name;
  const char* address;
  const char* street;
  const char* house;
  const char* flat;
};

// Quoting the address makes leading and trailing blanks visible in a failure message.
void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name << " \"" << c.address << "\""; }

class SplitAddressTest : public testing::TestWithParam<AddressCase> {};

TEST_P(SplitAddressTest, GivesStreetHouseAndFlat) {
  const AddressCase& c = GetParam();
  const StreetAddress a = SplitAddress(c.address);
  EXPECT_EQ(a.street, c.street);
  EXPECT_EQ(a.house, c.house);
  EXPECT_EQ(a.flat, c.flat);
}

// The house is the last word only when it holds a digit and street text other than a prefix comes
// before it. So "12a" counts, while "m", "Kwiatowa15" alone and "ul. Kwiatowa15" do not, and the
// street is what precedes the house. The flat is everything after the first slash, trimmed, so
// "5/3/1" gives "3/1", though a slash at the very start gives no flat. A lower-case "ul" or "al"
// prefix, with or without a dot, is dropped only when a house is found. "Ul.", "ulica", "aleja"
// and "alżbiety" are never cut.
INSTANTIATE_TEST_SUITE_P(
    Addresses, SplitAddressTest,
    testing::Values(
        AddressCase{"PrefixHouseAndFlat", "ul. Długa 5/3", "Długa", "5", "3"},
        AddressCase{"NoNumber", "Rynek Główny", "Rynek Główny", "", ""},
        AddressCase{"NoSpaceKeepsTheWholeText", "Kwiatowa15", "Kwiatowa15", "", ""},
        AddressCase{"AlleyWithoutSpaceAfterTheDot", "al.Jana Pawła 12a", "Jana Pawła", "12a", ""},
        AddressCase{"CapitalPrefixIsKept", "Ul. Długa 5", "Ul. Długa", "5", ""},
        AddressCase{"AlleyWithSpace", "al. Róż 7", "Róż", "7", ""},
        AddressCase{"AlleyWithoutDot", "al Róż 7", "Róż", "7", ""},
        AddressCase{"StreetWithoutDot", "ul Długa 5", "Długa", "5", ""},
        AddressCase{"BothPrefixes", "ul.al. Róż 7", "Róż", "7", ""},
        AddressCase{"SeveralNumbersLastOneIsTheHouse", "3 Maja 12", "3 Maja", "12", ""},
        AddressCase{"NumberInsideTheStreetName", "Armii Krajowej 15 lok. 4", "Armii Krajowej 15 lok.", "4", ""},
        AddressCase{"LastWordWithoutDigit", "Długa 5 m", "Długa 5 m", "", ""},
        AddressCase{"BlanksAroundEverything", "  ul.  Długa   5 / 3  ", "Długa", "5", "3"},
        AddressCase{"FlatTakesAllAfterTheFirstSlash", "Długa 5/3/1", "Długa", "5", "3/1"},
        AddressCase{"SlashAtTheStartIsNoFlat", "/3 Długa 5", "/3 Długa", "5", ""},
        AddressCase{"OneWordWithFlatKeepsTheWholeTextAsStreet", "ul. Kwiatowa15/3", "ul. Kwiatowa15/3", "", "3"},
        AddressCase{"OneWordAfterThePrefixKeepsThePrefix", "ul. Długa", "ul. Długa", "", ""},
        AddressCase{"WordsBeginningLikeAPrefixStayWhole", "ulica Długa 5", "ulica Długa", "5", ""},
        AddressCase{"AlleySpelledOut", "aleja Róż 7", "aleja Róż", "7", ""},
        AddressCase{"PrefixBeforeAPolishLetter", "alżbiety 7", "alżbiety", "7", ""},
        AddressCase{"Empty", "", "", "", ""}, AddressCase{"OnlyBlanks", "   ", "", "", ""},
        AddressCase{"OnlyAPrefix", "ul.", "ul.", "", ""}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// A source price-group text and the group number expected for it.
struct PriceGroupCase {
  const char* name;
  const char* source;
  int group;
};

void PrintTo(const PriceGroupCase& c, std::ostream* os) { *os << c.name; }

class PriceGroupTest : public testing::TestWithParam<PriceGroupCase> {};

// The text is upper-cased and then compared whole. "iIi" becomes "III" and gives 3, while "IV",
// "1", the empty text or a blank around "I" or "II" gives 0.
TEST_P(PriceGroupTest, ComparesTheUpperCasedTextExactly) { EXPECT_EQ(PriceGroup(GetParam().source), GetParam().group); }

INSTANTIATE_TEST_SUITE_P(Groups, PriceGroupTest,
                         testing::Values(PriceGroupCase{"One", "I", 1}, PriceGroupCase{"Two", "II", 2},
                                         PriceGroupCase{"Three", "III", 3}, PriceGroupCase{"LowerCase", "ii", 2},
                                         PriceGroupCase{"MixedCase", "iIi", 3}, PriceGroupCase{"Four", "IV", 0},
                                         PriceGroupCase{"TrailingBlank", "I ", 0},
                                         PriceGroupCase{"LeadingBlank", " II", 0}, PriceGroupCase{"Empty", "", 0},
                                         PriceGroupCase{"Number", "1", 0}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// Two texts, the separator, and the expected result.
struct JoinCase {
  const char* name;
  const char* a;
  const char* b;
  const char* separator;
  const char* joined;
};

void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }

class JoinNonEmptyTest : public testing::TestWithParam<JoinCase> {};

// Emptiness is judged on the raw text, so "Acme" and "  " join with " " into "Acme   ". Neither
// text is trimmed, so " Acme " and " sp. " joined with "/" keep all four blanks.
TEST_P(JoinNonEmptyTest, PutsTheSeparatorOnlyBetweenTwoTexts) {
  const JoinCase& c = GetParam();
  EXPECT_EQ(JoinNonEmpty(c.a, c.b, c.separator), c.joined);
}

INSTANTIATE_TEST_SUITE_P(Texts, JoinNonEmptyTest,
                         testing::Values(JoinCase{"Both", "Acme", "sp. z o.o.", " ", "Acme sp. z o.o."},
                                         JoinCase{"FirstEmpty", "", "sp. z o.o.", " ", "sp. z o.o."},
                                         JoinCase{"SecondEmpty", "Acme", "", " ", "Acme"},
                                         JoinCase{"BothEmpty", "", "", " ", ""},
                                         JoinCase{"BlanksAreKept", " Acme ", " sp. ", "/", " Acme / sp. "},
                                         JoinCase{"OnlyBlanksCountAsText", "Acme", "  ", " ", "Acme   "},
                                         JoinCase{"LongerSeparator", "Długa 5", "m. 3", ", ", "Długa 5, m. 3"}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace zv
