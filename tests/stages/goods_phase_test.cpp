// The goods phase run by the real import thread against a CRM database and
// the SQL Server stand-in: what each kind of source product becomes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "source/sql_text.h"
#include "tests/support/stage_run.h"

namespace zv {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAreArray;

std::string Literal(std::string_view text) { return QuoteText(text, '\''); }

// One source product and what the CRM should hold for it.
struct ProductCase {
  std::string code;
  double gross;
  std::optional<std::string> rate;  // M_PO; none for NULL
  std::string net;                  // CENA0 in grosze
  std::string vat;
  bool net_price_error;
};

const std::vector<ProductCase> kProducts = {
    {"NETTO-23", 123, "23", "10000", "23%", false},
    {"NETTO-ZAOKR", 10, "23", "813", "23%", false},
    // Stored just below 1.005: the rounding still goes up.
    {"NETTO-POL", 1.005, "0", "101", "0%", false},
    {"NETTO-UL", 107.5, "7,5", "10000", "7,5", false},
    {"NETTO-UJEMNA", -12.3, "23", "-1000", "23%", false},
    // No net price: the gross price stays, with a rejection line.
    {"BEZ-DZIELNIKA", 50, "-100", "5000", "-100%", true},
    {"ZWOLNIONY", 12.3, "zw", "1230", "zw", true},
    {"PUSTA-STAWKA", 12.3, "", "1230", "", true},
    // No rate at all reads as 0.
    {"BRAK-STAWKI", 12.345, std::nullopt, "1235", "", false},
    // A blank makes the rate no whole number for the VAT text, not for the price.
    {"STAWKA-SPACJA", 108, " 8", "10000", " 8", false},
};

TEST(GoodsPhase, EachProductGetsItsNetPriceAndVatText) {
  std::string source;
  for (const ProductCase& p : kProducts)
    source += fmt::format("INSERT INTO MATERIA (M_KOD, M_NAZWA, M_CENA_D, M_PO) VALUES ({}, 'Towar', {}, {});\n",
                          Literal(p.code), p.gross, p.rate ? Literal(*p.rate) : "NULL");
  test::StageRun run(source);
  run.Options().ImportTowarow = true;
  run.Options().OpcjeImportu = 1 << 1;
  run.Options().LogSzczegolowy = true;
  run.Run();
  EXPECT_THAT(run.Errors(), IsEmpty());

  std::vector<std::string> rows, rejections;
  for (const ProductCase& p : kProducts) {
    rows.push_back(p.code + "|" + p.net + "|" + p.vat);
    if (p.net_price_error) rejections.push_back("Błąd podczas wyliczania ceny netto dla towaru '" + p.code + "'");
  }
  EXPECT_THAT(run.Column("SELECT SKROTNAZWY || '|' || CAST(CENA0 * 100 AS INTEGER) || '|' || VAT FROM TOWARY"),
              UnorderedElementsAreArray(rows));
  EXPECT_THAT(run.Rejections(), UnorderedElementsAreArray(rejections));
  for (const std::string& rejection : rejections) EXPECT_THAT(run.LogLines(), Contains("ODRZUT: " + rejection));
  EXPECT_THAT(run.LogLines(), Not(Contains(::testing::StartsWith("TW ODR"))));
}

}  // namespace
}  // namespace zv
