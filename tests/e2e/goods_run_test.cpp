// Import runs of the goods, seen from the CRM (crmctl's output), in the run
// log and in the CRM database.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>

#include <fmt/format.h>

#include "platform/text.h"
#include "source/sql_text.h"
#include "stages/goods_prices.h"
#include "tests/e2e/import_run_fixture.h"

namespace zv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;

std::string Literal(std::string_view text) { return QuoteText(text, '\''); }

std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> fields;
  std::stringstream in(text);
  for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
  if (!text.empty() && text.back() == separator) fields.emplace_back();
  return fields;
}

// The VAT rates of the generated goods that read as numbers.
const std::map<std::string, double> kNumericRates = {{"23", 23}, {"8", 8},     {"5", 5},
                                                     {"0", 0},   {"7,5", 7.5}, {"-100", -100}};
const std::vector<std::string> kTextRates = {"zw", "np", ""};

// One source product as the CRM should hold it.
struct Expected {
  std::string row;                             // as ProductRows reads it back
  std::string detail;                          // name and code, as the detail lines print them
  std::optional<std::string> net_price_error;  // the rejection of a rate without a net price
};

class GoodsRun : public ImportRunTest {
 protected:
  // Replaces the source's goods by `count` generated ones: codes of mixed
  // letter case ordered by their number, every hundredth with trailing blanks.
  void GenerateGoods(int count) {
    SourceSql("DELETE FROM MATERIA");
    SourceSql(fmt::format(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {})\n"
        "INSERT INTO MATERIA (M_KOD, M_GRUPA, M_NAZWA, M_JM, M_STAN, M_STANMIN, M_CENA_D, M_CENAZF, M_CENAS1,\n"
        "  M_CENAS2, M_CENAS3, M_PO, M_SWW)\n"
        "SELECT printf(CASE WHEN i % 100 = 0 THEN '%s%05d  ' ELSE '%s%05d' END, CASE WHEN i % 2 = 0 THEN 'P' ELSE "
        "'p' END, i),\n"
        "  'NARZ', 'Towar ' || i, 'szt', i % 50, 1, 12.3, 7, 9, 8, 7, '23', '' FROM n",
        count));
  }

  // The source's goods as the CRM should hold them after a run.
  std::vector<Expected> ExpectedProducts() {
    std::vector<Expected> products;
    for (const auto& line : SourceColumn(
             "SELECT M_KOD || char(9) || ifnull(M_NAZWA, '') || char(9) || ifnull(M_PO, '') || char(9) ||"
             " ifnull(M_JM, '') || char(9) || ifnull(M_GRUPA, '') || char(9) || CAST(round(M_CENA_D * 100) AS INTEGER)"
             " || char(9) || CAST(round(M_CENAS1 * 100) AS INTEGER) || char(9) ||"
             " CAST(round(M_CENAZF * 100) AS INTEGER) || char(9) || CAST(round(M_STAN * 100) AS INTEGER)"
             " FROM MATERIA")) {
      const auto f = Split(line, '\t');
      EXPECT_THAT(f, SizeIs(9)) << line;
      if (f.size() != 9) continue;
      const std::string code = text::Trim(f[0]), name = text::Trim(f[1]), &rate = f[2];
      const long long gross_cents = std::stoll(f[5]);
      std::optional<double> net;
      if (kNumericRates.contains(rate)) {
        net = NetPrice(static_cast<double>(gross_cents) / 100, kNumericRates.at(rate));
      } else {
        EXPECT_NE(std::find(kTextRates.begin(), kTextRates.end(), rate), kTextRates.end()) << rate;
      }
      const long long net_cents = net ? std::llround(*net * 100) : gross_cents;
      Expected product;
      product.row = fmt::format("{}|{}|{}|{}|{}|{}|{}|{}|{}|{}", f[0], text::UpperCase(code), name, VatText(rate), f[3],
                                f[4], net_cents, f[6], f[7], f[8]);
      product.detail = name + " " + code;
      if (!net) product.net_price_error = "Błąd podczas wyliczania ceny netto dla towaru '" + code + "'";
      products.push_back(product);
    }
    return products;
  }

  // Every product of this source as the CRM holds it, with its key.
  std::vector<std::string> ProductRows() {
    return Sorted(db_.Column(
        "SELECT IE.IDOUT || '|' || T.SKROTNAZWY || '|' || T.NAZWA || '|' || T.VAT || '|' || T.JM || '|' ||"
        " T.GRUPATOWAROWA || '|' || CAST(T.CENA0 * 100 AS INTEGER) || '|' || CAST(T.CENA1 * 100 AS INTEGER) || '|' ||"
        " CAST(T.CENAZAKUPU * 100 AS INTEGER) || '|' || CAST(T.ILOSC * 100 AS INTEGER)"
        " FROM TOWARY T JOIN IMPEKSP IE ON IE.IDLICZ = T.ID"
        " WHERE IE.IDTABELI = 42 AND IE.IDTABELIOUT = 42 AND IE.IDSYSTEMOUT = 7 AND IE.WERSJAZRODLA = 3"));
  }
  std::vector<std::string> KeyMap() {
    return db_.Column("SELECT ID || '|' || IDLICZ || '|' || IDOUT || '|' || NUMERDOK FROM IMPEKSP ORDER BY ID");
  }
  std::int64_t Count(const std::string& table) { return db_.Integer("SELECT COUNT(*) FROM " + table); }
  std::vector<std::string> HookCalls() { return db_.Column("SELECT NAME FROM TEST_HOOK_CALLS ORDER BY ID"); }

  // The status lines of a goods run around the goods phase's own.
  std::vector<std::string> RunLines(const std::vector<std::string>& goods, const std::vector<std::string>& end) {
    return AsSent(Joined({Header(), {"Połączenie testowe ok."}, Settings(), {"Before: 0 "}, goods, kSnapshot, end}));
  }
  std::vector<std::string> Statuses() { return WithoutRates(Masked(Texts("status"))); }

  // A run after an earlier one in the same test: the final log of this one only.
  int RunAgain() {
    Sql("DELETE FROM KONFIMPORT");
    std::filesystem::remove_all(LogDir());
    std::filesystem::create_directory(LogDir());
    Configure(configuration_.detailed_log, configuration_.import_options);
    return Run();
  }

  std::vector<std::string> FinalLog() {
    for (const auto& name : FileNames(LogDir()))
      if (IsFinalLogName(name)) return ReadCrLfLines(LogDir() / name);
    ADD_FAILURE() << "no final run log";
    return {};
  }
  // The detail lines of the products, sorted: their order is the source's collation.
  std::vector<std::string> ProductDetails() {
    std::vector<std::string> details;
    for (const auto& line : FinalLog())
      if (line.starts_with("TW ")) details.push_back(line);
    return Sorted(details);
  }
};

TEST_F(GoodsRun, FirstRunAddsEveryProductAndTheNextChangesNothing) {
  Configure(true, import_bit::kGoods);
  const std::vector<Expected> products = ExpectedProducts();
  const int n = static_cast<int>(products.size());
  ASSERT_GT(n, 100);
  EXPECT_EQ(Run(), 0) << Output();
  EXPECT_EQ(Statuses(), RunLines(GoodsPhaseLines({{n, {.added = n}}}, {.added = n}), kCompleted));
  EXPECT_THAT(Texts("error"), IsEmpty());

  std::vector<std::string> rows, added, errors;
  for (const Expected& p : products) {
    rows.push_back(p.row);
    added.push_back("TW DOD " + p.detail);
    if (p.net_price_error) errors.push_back(*p.net_price_error);
  }
  ASSERT_FALSE(errors.empty());  // the dataset has rates without a net price
  EXPECT_EQ(ProductRows(), Sorted(rows));
  EXPECT_EQ(Count("TOWARY"), n);
  EXPECT_EQ(Count("IMPEKSP"), n);
  EXPECT_EQ(ProductDetails(), Sorted(added));
  EXPECT_EQ(Sorted(Texts("rejection")), Sorted(errors));
  EXPECT_THAT(FinalLog(), testing::Contains("Akcja Nazwa NumerDokZew"));
  EXPECT_THAT(HookCalls(),
              ElementsAre("SP_ON_BEFORE_I", "SP_ON_BEFORE_I_TOWARY", "SP_ON_AFTER_I_TOWARY", "SP_ON_AFTER_I"));

  // The same source again: every product found unchanged, no row touched.
  const auto key_map = KeyMap();
  EXPECT_EQ(RunAgain(), 0) << Output();
  EXPECT_EQ(Statuses(), RunLines(GoodsPhaseLines({{n, {.unchanged = n}}}, {.unchanged = n}), kCompleted));
  std::vector<std::string> unchanged;
  for (const Expected& p : products) unchanged.push_back("TW STA " + p.detail);
  EXPECT_EQ(ProductDetails(), Sorted(unchanged));
  EXPECT_EQ(ProductRows(), Sorted(rows));
  EXPECT_EQ(KeyMap(), key_map);
  EXPECT_EQ(db_.Integer("SELECT COUNT(*) FROM TOWARY WHERE DATAMODYFIKACJI IS NOT NULL"), 0);
}

TEST_F(GoodsRun, ChangesAtTheSourceShowAsUpdatedAndNew) {
  Configure(false, import_bit::kGoods);
  const int n = static_cast<int>(ExpectedProducts().size());
  EXPECT_EQ(Run(), 0) << Output();
  const std::string changed = SourceColumn("SELECT M_KOD FROM MATERIA WHERE M_PO = '23' ORDER BY M_KOD LIMIT 1").at(0);
  const std::string product =
      "SELECT CAST(T.CENA0 * 100 AS INTEGER) || '|' || T.NAZWA FROM TOWARY T JOIN IMPEKSP IE ON IE.IDLICZ = T.ID "
      "WHERE IE.IDOUT = " +
      Literal(changed);
  const std::string before = db_.Column(product).at(0);
  const std::string old_name = before.substr(before.find('|') + 1);
  SourceSql("UPDATE MATERIA SET M_CENA_D = 123, M_NAZWA = 'Nowa nazwa' WHERE M_KOD = " + Literal(changed));
  SourceSql("INSERT INTO MATERIA (M_KOD, M_NAZWA, M_CENA_D, M_PO) VALUES ('NOWY-Ż1', 'Nowość', 12.3, '23')");
  configuration_.detailed_log = true;
  EXPECT_EQ(RunAgain(), 0) << Output();
  const GoodsCounts counts{.added = 1, .unchanged = n - 1, .rejected = 0, .updated = 1};
  EXPECT_EQ(Statuses(), RunLines(GoodsPhaseLines({{n + 1, counts}}, counts), kCompleted));
  const auto details = ProductDetails();
  EXPECT_THAT(details, testing::Contains("TW AKT Nowa nazwa " + text::Trim(changed)));
  EXPECT_THAT(details, testing::Contains("TW DOD Nowość NOWY-Ż1"));
  // Without OPCJEAKTUALIZACJI bit 16 the price follows the source, the name does not.
  EXPECT_THAT(db_.Column(product), ElementsAre("10000|" + old_name));
  EXPECT_EQ(Count("TOWARY"), n + 1);
}

// Every answer of the procedure: 0 to 3 by its own logic (3 when the
// catalogue index belongs to a product of another code of this source), the
// rest forced; only the low 8 bits of the answer count.
TEST_F(GoodsRun, EachActionHasItsCounterDetailAndRejection) {
  Configure(true, import_bit::kGoods);
  const auto codes = SourceColumn("SELECT M_KOD FROM MATERIA WHERE M_KOD NOT LIKE '%''%' ORDER BY M_KOD");
  const std::string taken = SourceColumn("SELECT M_KOD FROM MATERIA WHERE M_KOD LIKE '%''%' LIMIT 1").at(0);
  const std::string ignored = codes.at(0), updated = codes.at(1), refused = codes.at(2), added = codes.at(3);
  const auto name = [&](const std::string& code) {
    return text::Trim(SourceColumn("SELECT ifnull(M_NAZWA, '') FROM MATERIA WHERE M_KOD = " + Literal(code)).at(0));
  };
  const std::string index = text::UpperCase(text::Trim(taken));
  // The CRM product holding the index is tied to another code, not a number.
  Sql("INSERT INTO TOWARY (ID, SKROTNAZWY, NAZWA) VALUES (5000, " + Literal(index) + ", 'Posiadacz indeksu')");
  Sql("INSERT INTO IMPEKSP (IDTABELI, IDLICZ, IDOUT, IDSYSTEMOUT, IDTABELIOUT, WERSJAZRODLA, NUMERDOK) "
      "VALUES (42, 5000, 'INNY KOD', 7, 42, 3, " +
      Literal(index) + ")");
  Sql("INSERT INTO TEST_TOWAR (IDTOWARZEW, OAKCJA, OIDTOWAR) VALUES (" + Literal(ignored) + ", 4, 70)");
  Sql("INSERT INTO TEST_TOWAR (IDTOWARZEW, OAKCJA, OIDTOWAR) VALUES (" + Literal(updated) + ", 258, 71)");
  Sql("INSERT INTO TEST_TOWAR (IDTOWARZEW, OAKCJA, OIDTOWAR) VALUES (" + Literal(refused) + ", 259, 72)");
  Sql("INSERT INTO TEST_TOWAR (IDTOWARZEW, OAKCJA, OIDTOWAR) VALUES (" + Literal(added) + ", 256, 73)");
  const std::vector<Expected> products = ExpectedProducts();
  const int n = static_cast<int>(products.size());
  EXPECT_EQ(Run(), 0) << Output();

  const GoodsCounts counts{.added = n - 4, .unchanged = 0, .rejected = 2, .updated = 1};
  EXPECT_EQ(Statuses(), RunLines(GoodsPhaseLines({{n, counts}}, counts), kCompleted));
  std::vector<std::string> details,
      rejections = {
          "Towar o id:" + taken + " \"" + name(taken) + "\" ma taki sam indeks katalogowy \"" + text::Trim(taken) +
              "\"jak towar Telva o id:5000 który odpowiada innemu towarowi w FPP (id: INNY KOD)",
          "Towar o id:" + refused + " \"" + name(refused) + "\" ma taki sam indeks katalogowy \"" +
              text::Trim(refused) + "\"jak towar Telva o id:72 który odpowiada innemu towarowi w FPP (id: 0)"};
  for (const Expected& p : products) {
    if (p.net_price_error) rejections.push_back(*p.net_price_error);
    if (p.row.starts_with(taken + "|") || p.row.starts_with(refused + "|")) {
      details.push_back("TW ODR: " + p.detail);
    } else if (p.row.starts_with(updated + "|")) {
      details.push_back("TW AKT " + p.detail);
    } else if (!p.row.starts_with(ignored + "|")) {
      details.push_back("TW DOD " + p.detail);
    }
  }
  EXPECT_EQ(ProductDetails(), Sorted(details));
  EXPECT_EQ(Sorted(Texts("rejection")), Sorted(rejections));
  EXPECT_THAT(Texts("error"), IsEmpty());
  // Nothing written for the refused, the forced and the ignored.
  EXPECT_EQ(Count("TOWARY"), n - 5 + 1);
  EXPECT_EQ(Count("IMPEKSP"), n - 5 + 1);
}

TEST_F(GoodsRun, BeforeHookSkipsThePhase) {
  Sql("INSERT INTO TEST_HOOKS (NAME, ORESULT, OMESSAGE) VALUES ('SP_ON_BEFORE_I_TOWARY', 3, 'Pomiń towary')");
  Configure(true, import_bit::kGoods);
  EXPECT_EQ(Run(), 0) << Output();
  EXPECT_EQ(Statuses(), RunLines({"Import towarów...", "Before: 3 Pomiń towary"}, kCompleted));
  EXPECT_THAT(HookCalls(), ElementsAre("SP_ON_BEFORE_I", "SP_ON_BEFORE_I_TOWARY", "SP_ON_AFTER_I"));
  EXPECT_EQ(Count("TOWARY"), 0);
}

// An error ends the run; what the page wrote since its last commit is undone.
TEST_F(GoodsRun, ErrorInARowEndsTheRun) {
  Configure(true, import_bit::kGoods);
  const std::string broken = SourceColumn("SELECT M_KOD FROM MATERIA ORDER BY M_KOD LIMIT 1 OFFSET 9").at(0);
  Sql("INSERT INTO TEST_TOWAR (IDTOWARZEW, RAISE_ERROR, OMESSAGE) VALUES (" + Literal(broken) +
      ", 1, 'Towar nie do zapisu')");
  const int n = static_cast<int>(ExpectedProducts().size());
  EXPECT_EQ(Run(), 1) << Output();
  const std::vector<std::string> opening = {
      "Import towarów...",       "Before: 0 ", "    - otwieranie zapytania",         "    <n> ms",
      "    - pobieranie danych", "    <n> ms", "    rekordów: " + std::to_string(n), "    - przetwarzanie danych"};
  EXPECT_EQ(Statuses(), RunLines(opening, kInterrupted));
  const auto errors = Texts("error");
  ASSERT_THAT(errors, SizeIs(1));
  EXPECT_THAT(errors[0], StartsWith("Wyjątek(1): "));
  EXPECT_THAT(errors[0], HasSubstr("Towar nie do zapisu"));
  EXPECT_THAT(Texts("phase"), ElementsAre("502 goods", "0 all phases done"));
  EXPECT_THAT(Texts("end"), ElementsAre("1"));
  EXPECT_THAT(FinalLog(), testing::Contains(text::Trim(broken)));
  EXPECT_EQ(Count("TOWARY"), 0);
  EXPECT_THAT(HookCalls(), ElementsAre("SP_ON_BEFORE_I", "SP_ON_BEFORE_I_TOWARY"));
}

// A product whose code is empty or only blanks equals the empty text the
// first page starts after: the phase never reads it.
TEST_F(GoodsRun, ProductWithABlankCodeIsNotRead) {
  SourceSql("INSERT INTO MATERIA (M_KOD, M_NAZWA, M_CENA_D, M_PO) VALUES ('   ', 'Bez kodu', 12.3, '23')");
  Configure(false, import_bit::kGoods);
  const int n = std::stoi(SourceColumn("SELECT count(*) FROM MATERIA").at(0)) - 1;
  EXPECT_EQ(Run(), 0) << Output();
  EXPECT_EQ(Statuses(), RunLines(GoodsPhaseLines({{n, {.added = n}}}, {.added = n}), kCompleted));
  EXPECT_EQ(db_.Integer("SELECT COUNT(*) FROM TOWARY WHERE NAZWA = 'Bez kodu'"), 0);
}

// The stop request between two rows: here after the first page's summary,
// before the first row of the next page.
TEST_F(GoodsRun, StopRequestBetweenRowsKeepsTheCommittedRows) {
  GenerateGoods(10001);
  Configure(false, import_bit::kGoods);
  EXPECT_EQ(Run({"--stop-on-status", "    Nowych: "}), 1) << Output();
  // clang-format off
  const std::vector<std::string> goods = {
      "Import towarów...", "Before: 0 ", "    - otwieranie zapytania", "    <n> ms", "    - pobieranie danych",
      "    <n> ms", "    rekordów: 10000", "    - przetwarzanie danych",
      "    Nowych: 10000, starych: 0, odrzutow: 0, zaktualizowanych: 0", "    - otwieranie zapytania", "    <n> ms",
      "    - pobieranie danych", "    <n> ms", "    rekordów: 1", "    - przetwarzanie danych"};
  // clang-format on
  EXPECT_EQ(Statuses(), RunLines(goods, kInterrupted));
  EXPECT_THAT(Texts("end"), ElementsAre("1"));
  EXPECT_THAT(Texts("error"), IsEmpty());
  EXPECT_EQ(Count("TOWARY"), 10000);
  EXPECT_EQ(Count("IMPEKSP"), 10000);
  EXPECT_THAT(HookCalls(), ElementsAre("SP_ON_BEFORE_I", "SP_ON_BEFORE_I_TOWARY"));
}

struct PagingCase {
  const char* name;
  int goods;
  int last_page;  // rows of the second page
};

void PrintTo(const PagingCase& c, std::ostream* os) { *os << c.name; }

class GoodsPaging : public GoodsRun, public ::testing::WithParamInterface<PagingCase> {};

// Full pages go on from the last code read; a page of fewer than 10000 rows
// ends the phase. No product is lost or read twice at the page boundary.
TEST_P(GoodsPaging, LosesAndRepeatsNothing) {
  const PagingCase& c = GetParam();
  GenerateGoods(c.goods);
  Configure(false, import_bit::kGoods);
  EXPECT_EQ(Run(), 0) << Output();
  EXPECT_EQ(Statuses(), RunLines(GoodsPhaseLines({{10000, {.added = 10000}}, {c.last_page, {.added = c.last_page}}},
                                                 {.added = c.goods}),
                                 kCompleted));
  EXPECT_EQ(Sorted(db_.Column("SELECT IDOUT FROM IMPEKSP")), Sorted(SourceColumn("SELECT M_KOD FROM MATERIA")));
  EXPECT_EQ(Count("TOWARY"), c.goods);
}

INSTANTIATE_TEST_SUITE_P(Pages, GoodsPaging,
                         ::testing::Values(PagingCase{"ExactlyOnePage", 10000, 0}, PagingCase{"OneRowMore", 10001, 1}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace zv::test
