#include "stages/invoice_rules.h"

#include <gtest/gtest.h>

#include <ostream>

#include "stages/invoice_item_rules.h"

namespace zv {
namespace {

struct KindCase {
  int type;
  const char* mark;
  int kind;
};
std::ostream& operator<<(std::ostream& os, const KindCase& c) { return os << c.type << " '" << c.mark << "'"; }

class DocumentKind : public ::testing::TestWithParam<KindCase> {};
TEST_P(DocumentKind, OfTypeAndMark) {
  EXPECT_EQ(InvoiceDocumentKind(GetParam().type, GetParam().mark), GetParam().kind);
}
INSTANTIATE_TEST_SUITE_P(Table, DocumentKind,
                         ::testing::Values(KindCase{1, "", 1}, KindCase{1, "#", 1},   // type 1 keeps its kind
                                           KindCase{2, "", 2}, KindCase{2, "#", 3},   // a marked invoice
                                           KindCase{2, " # ", 3},                     // the mark trimmed
                                           KindCase{2, "x", 2}, KindCase{26, "", 2},  // a receipt
                                           KindCase{26, "#", 2}, KindCase{5, "#", 5}));

TEST(CorrectionMark, IsCharacter255OfTheSourceCodePageTrimmed) {
  EXPECT_TRUE(IsCorrectionMark("\u02D9"));
  EXPECT_TRUE(IsCorrectionMark(" \u02D9 "));
  EXPECT_FALSE(IsCorrectionMark("\u00FF"));  // ÿ, 255 of Latin-1, is not it
  EXPECT_FALSE(IsCorrectionMark("#"));
  EXPECT_FALSE(IsCorrectionMark(""));
  EXPECT_FALSE(IsCorrectionMark("\u02D9\u02D9"));
}

struct FormCase {
  int source;
  int number;
  const char* name;
};
std::ostream& operator<<(std::ostream& os, const FormCase& c) { return os << c.source; }

class PaymentForms : public ::testing::TestWithParam<FormCase> {};
TEST_P(PaymentForms, NumberAndName) {
  const PaymentForm form = PaymentFormOf(GetParam().source);
  EXPECT_EQ(form.number, GetParam().number);
  EXPECT_EQ(form.name, GetParam().name);
}
INSTANTIATE_TEST_SUITE_P(Table, PaymentForms,
                         ::testing::Values(FormCase{0, 0, ""}, FormCase{1, 1, "Gotówka"}, FormCase{2, 2, "Czek"},
                                           FormCase{3, 3, "Przelew"}, FormCase{4, 4, "Kredyt"}, FormCase{5, 5, "Inne"},
                                           FormCase{6, 6, "Karta"}, FormCase{7, 7, "Kompensata"},
                                           FormCase{8, 8, "Przedpłata"}, FormCase{9, 9, "Pobranie"},
                                           FormCase{10, 5, ""}, FormCase{-1, 5, ""}, FormCase{1000, 5, ""}));

TEST(TwoLineName, TrimmedJoinedByOneSpaceOnOneLine) {
  EXPECT_EQ(TwoLineName("  Firma ", " Handlowa "), "Firma Handlowa");
  EXPECT_EQ(TwoLineName("Firma", "   "), "Firma");
  EXPECT_EQ(TwoLineName("", " Handlowa"), "Handlowa");
  EXPECT_EQ(TwoLineName("Zakład\r\nPracy", "Sp.\r\nz o.o."), "Zakład Pracy Sp. z o.o.");
  EXPECT_EQ(TwoLineName("", ""), "");
}

struct PaymentCase {
  int document;
  int line;
  const char* key;
  int number;
};
std::ostream& operator<<(std::ostream& os, const PaymentCase& c) { return os << c.document << "/" << c.line; }

class PaymentKeys : public ::testing::TestWithParam<PaymentCase> {};
TEST_P(PaymentKeys, KeyAndNumber) {
  EXPECT_EQ(PaymentKey(GetParam().document, GetParam().line), GetParam().key);
  EXPECT_EQ(PaymentNumber(GetParam().line), GetParam().number);
}
INSTANTIATE_TEST_SUITE_P(Table, PaymentKeys,
                         ::testing::Values(PaymentCase{1200, -101, "1200/-101", 1},
                                           PaymentCase{1200, -102, "1200/-102", 2},
                                           PaymentCase{1200, -150, "1200/-150", 50},
                                           PaymentCase{7, -1100, "7/-1100", 1000}));

struct LineEndCase {
  const char* text;
  const char* trimmed;
};
std::ostream& operator<<(std::ostream& os, const LineEndCase& c) { return os << "'" << c.text << "'"; }

class LineEnds : public ::testing::TestWithParam<LineEndCase> {};
TEST_P(LineEnds, KeepAtMostOneTrailingBlank) { EXPECT_EQ(TrimLineEnd(GetParam().text), GetParam().trimmed); }
INSTANTIATE_TEST_SUITE_P(Table, LineEnds,
                         ::testing::Values(LineEndCase{"ABC", "ABC"}, LineEndCase{"ABC ", "ABC "},
                                           LineEndCase{"ABC     ", "ABC "}, LineEndCase{"   ", " "},
                                           LineEndCase{" ", " "}, LineEndCase{"", ""},
                                           LineEndCase{"  A B  ", "  A B "},  // leading and inner blanks stay
                                           LineEndCase{"ABC\t", "ABC\t"}));   // only blanks count

TEST(StripTrailingChar, RemovesEveryTrailingOccurrence) {
  EXPECT_EQ(StripTrailingChar("a--b---", '-'), "a--b");
  EXPECT_EQ(StripTrailingChar("----", '-'), "");
  EXPECT_EQ(StripTrailingChar("abc", '-'), "abc");
}

struct NameCase {
  const char* name;
  const char* short_name;
  ItemNameLines lines;
  const char* item_name;
};
std::ostream& operator<<(std::ostream& os, const NameCase& c) { return os << c.name; }

class ItemNames : public ::testing::TestWithParam<NameCase> {};
TEST_P(ItemNames, FromTheLinesOrTheShortName) {
  EXPECT_EQ(InvoiceItemName(GetParam().short_name, GetParam().lines), GetParam().item_name);
}
INSTANTIATE_TEST_SUITE_P(
    Table, ItemNames,
    ::testing::Values(
        NameCase{"NoLines", "  Śruba M8 ", {}, "Śruba M8"},
        NameCase{"FirstLineBlank", "Śruba", {"    ", "DEF"}, "Śruba"},
        NameCase{"LinesJoinedWithOneBlankAfterEach", "Śruba", {"ABC  ", "DEF"}, "ABC DEF"},
        NameCase{"LinesWithoutBlanksRunTogether", "x", {"ABC", "DEF", "GHI"}, "ABCDEFGHI"},
        NameCase{"AllNineLines", "x", {"1 ", "2 ", "3 ", "4 ", "5 ", "6 ", "7 ", "8 ", "9   "}, "1 2 3 4 5 6 7 8 9"},
        NameCase{"BlankLinesInBetweenGiveOneBlankEach", "x", {"ABC", "  ", "DEF "}, "ABC DEF"},
        NameCase{"LeadingBlanksOfTheFirstLineTrimmed", "x", {"  Zażółć ", "gęślą"}, "Zażółć gęślą"}),
    [](const testing::TestParamInfo<NameCase>& param_info) { return std::string(param_info.param.name); });

struct VatCase {
  std::optional<std::string> text;
  int rate;
  const char* name;
};
std::ostream& operator<<(std::ostream& os, const VatCase& c) { return os << (c.text ? "'" + *c.text + "'" : "NULL"); }

class VatRates : public ::testing::TestWithParam<VatCase> {};
TEST_P(VatRates, RateAndName) {
  const VatRate vat = VatRateOf(GetParam().text);
  EXPECT_EQ(vat.rate, GetParam().rate);
  EXPECT_EQ(vat.name, GetParam().name);
}
INSTANTIATE_TEST_SUITE_P(Table, VatRates,
                         ::testing::Values(VatCase{"23", 23, "23%"}, VatCase{"8", 8, "8%"}, VatCase{"0", 0, "0%"},
                                           VatCase{" 5 ", 5, "5%"}, VatCase{"zw", 0, "zw"},
                                           VatCase{"np ", 0, "np "},  // the text as it is
                                           VatCase{"7.5", 0, "7.5"}, VatCase{"", 0, ""},
                                           VatCase{std::nullopt, 0, "0%"}));

}  // namespace
}  // namespace zv
