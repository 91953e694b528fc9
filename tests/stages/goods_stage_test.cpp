// The goods stage on its own: the single-product import that the item phases
// call, and the ways a full phase stops, against a CRM database and a
// stand-in serving the goods of each test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/control_messages.h"
#include "source/source_query.h"
#include "source/sql_text.h"
#include "stages/goods.h"
#include "target/query.h"
#include "target/transaction_helpers.h"
#include "tests/support/stage_call.h"
#include "tests/support/standin_server.h"

namespace zv {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

struct SourceGood {
  std::string code;
  std::string name;
  double gross = 12.3;
  std::string vat = "23";
};

std::string Literal(std::string_view text) { return QuoteText(text, '\''); }

// The MATERIA rows of these goods, as the stand-in's database takes them.
std::string MateriaSql(const std::vector<SourceGood>& goods) {
  std::string sql;
  for (const SourceGood& g : goods)
    sql += fmt::format(
        "INSERT INTO MATERIA (M_KOD, M_GRUPA, M_NAZWA, M_JM, M_STAN, M_STANMIN, M_CENA_D, M_CENAZF, M_CENAS1, "
        "M_CENAS2, M_CENAS3, M_PO, M_SWW) VALUES ({}, 'NARZ', {}, 'szt', 5, 1, {}, 7, 9, 8, 7.5, {}, '');\n",
        Literal(g.code), Literal(g.name), g.gross, Literal(g.vat));
  return sql;
}

// `count` plain goods, codes P00001 on.
std::vector<SourceGood> NumberedGoods(int count) {
  std::vector<SourceGood> goods;
  for (int i = 1; i <= count; ++i) goods.push_back({fmt::format("P{:05}", i), fmt::format("Towar {}", i)});
  return goods;
}

class GoodsStage : public ::testing::Test {
 protected:
  void Start(const std::vector<SourceGood>& goods, bool goods_phase = false) {
    source_ = std::make_unique<test::StandinServer>(test::SourceDataset::Rows(MateriaSql(goods)));
    TOpcjeGImp options = source_->Configuration();
    options.IdKonfImport = 1;
    options.LogSzczegolowy = true;
    options.WersjaZrodla = 3;
    options.IdOperatora = 1;
    options.IdOddzialu = 1;
    options.DodatkoweOpcje = 127;
    options.ImportTowarow = goods_phase;
    options.OpcjeImportu = goods_phase ? 1 << 1 : 0;
    call_ = std::make_unique<test::StageCall>(options);
  }

  StageContext& Context() { return call_->Context(); }
  fb::Transaction& Main() { return call_->Crm().Transaction(); }
  int ImportOne(const std::string& code) { return stages::ImportGoods(Context(), code); }
  std::vector<std::string> Statuses() { return call_->Texts(msg::kStatusLine); }
  std::vector<std::string> Keys() { return call_->Database().Column("SELECT IDOUT FROM IMPEKSP ORDER BY ID"); }
  std::vector<std::string> HookCalls() {
    return call_->Database().Column("SELECT NAME FROM TEST_HOOK_CALLS ORDER BY ID");
  }
  std::int64_t Products() { return call_->Database().Integer("SELECT COUNT(*) FROM TOWARY"); }
  // Makes every later call of the procedure for this key fail.
  void BreakProcedureFor(const std::string& key) {
    call_->Sql("INSERT INTO TEST_TOWAR (IDTOWARZEW, RAISE_ERROR, OMESSAGE) VALUES (" + Literal(key) +
               ", 1, 'Towar nie do zapisu')");
  }

  std::unique_ptr<test::StandinServer> source_;
  std::unique_ptr<test::StageCall> call_;
};

// Written into the caller's unit of work, silently, and then taken from the
// cache: the procedure is not called again (it would fail now).
TEST_F(GoodsStage, SingleProductIsWrittenOnceInTheCallersTransaction) {
  Start({{"ŚRUBA-1", "  Śruba M6  ", 12.3}, {"NAKRĘTKA-2", "Nakrętka"}});
  StartTrans(Main(), "");
  const int id = ImportOne("ŚRUBA-1");
  ASSERT_GT(id, 0);
  EXPECT_TRUE(Main().Active());
  EXPECT_THAT(Keys(), IsEmpty());  // not committed by the stage
  CommitTrans(Main(), "");
  EXPECT_THAT(Keys(), ElementsAre("ŚRUBA-1"));
  EXPECT_THAT(call_->Database().Column(
                  "SELECT ID || ' ' || SKROTNAZWY || ' ' || NAZWA || ' ' || CENA0 || ' ' || VAT FROM TOWARY"),
              ElementsAre(std::to_string(id) + " ŚRUBA-1 Śruba M6 10.00000000000000 23%"));

  BreakProcedureFor("ŚRUBA-1");
  EXPECT_EQ(ImportOne("ŚRUBA-1"), id);
  // The cache compares without regard to letter case.
  EXPECT_EQ(ImportOne("śruba-1"), id);
  EXPECT_FALSE(Main().Active());
  EXPECT_FALSE(call_->Thread().Terminated());
  EXPECT_THAT(Statuses(), IsEmpty());
  EXPECT_THAT(call_->Texts(msg::kErrorText), IsEmpty());
  EXPECT_THAT(HookCalls(), IsEmpty());
}

TEST_F(GoodsStage, SingleProductFromTheCacheAsksNeitherDatabase) {
  Start({{"ŚRUBA-1", "Śruba"}});
  call_->Thread().ImportCache().Store(CacheKind::kGoods, "ŚRUBA-1", 4242);
  EXPECT_EQ(ImportOne("ŚRUBA-1"), 4242);
  EXPECT_FALSE(Main().Active());
  EXPECT_EQ(Products(), 0);
}

TEST_F(GoodsStage, SingleProductMissingAtTheSourceGivesMinusOne) {
  Start({{"ŚRUBA-1", "Śruba"}});
  EXPECT_EQ(ImportOne("BRAK"), -1);
  EXPECT_FALSE(Main().Active());
  EXPECT_EQ(Products(), 0);
  EXPECT_THAT(Statuses(), IsEmpty());
  EXPECT_FALSE(call_->Thread().Terminated());
}

struct AwkwardCode {
  const char* name;
  const char* code;
  const char* catalogue_index;  // as the CRM stores it
};

void PrintTo(const AwkwardCode& c, std::ostream* os) { *os << c.name; }

class AwkwardSingleCode : public GoodsStage, public ::testing::WithParamInterface<AwkwardCode> {};

// The code is bound as a parameter: any character in it stays data.
TEST_P(AwkwardSingleCode, GoesThrough) {
  const AwkwardCode& c = GetParam();
  Start({{"A-1", "Inny"}, {c.code, "Dziwny kod"}, {"Z-9", "Jeszcze inny"}});
  StartTrans(Main(), "");
  const int id = ImportOne(c.code);
  CommitTrans(Main(), "");
  ASSERT_GT(id, 0);
  EXPECT_THAT(call_->Database().Column("SELECT ID || '|' || SKROTNAZWY || '|' || NAZWA FROM TOWARY"),
              ElementsAre(std::to_string(id) + "|" + c.catalogue_index + "|Dziwny kod"));
  EXPECT_EQ(ImportOne(c.code), id);
  EXPECT_THAT(call_->Texts(msg::kErrorText), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Codes, AwkwardSingleCode,
                         ::testing::Values(AwkwardCode{"Apostrophe", "O'BRIEN-1", "O'BRIEN-1"},
                                           AwkwardCode{"Apostrophes", "''", "''"}, AwkwardCode{"OnlySpaces", "   ", ""},
                                           AwkwardCode{"TrailingSpaces", "żółw-3  ", "ŻÓŁW-3"}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// The item phases call the single import while their own page is open: that
// page reads on as if nothing had happened.
TEST_F(GoodsStage, SingleProductLeavesTheCallersOpenResultAsItWas) {
  const std::vector<SourceGood> goods = NumberedGoods(2500);
  Start(goods);
  SourceQuery& page = call_->PageQuery();
  page.SetSql("SELECT M_KOD FROM MATERIA WHERE M_KOD > :M_KOD ORDER BY M_KOD");
  page.ParamByName("M_KOD").SetString("");
  page.Open();
  std::vector<std::string> read;
  StartTrans(Main(), "");
  for (; !page.Eof(); page.Next()) {
    read.push_back(page.FieldByName("M_KOD").AsString());
    if (read.size() % 500 == 1) {
      EXPECT_GT(ImportOne(goods[goods.size() - read.size()].code), 0);
    }
  }
  CommitTrans(Main(), "");
  ASSERT_EQ(read.size(), goods.size());
  for (std::size_t i = 0; i < goods.size(); ++i) EXPECT_EQ(read[i], goods[i].code) << i;
  EXPECT_EQ(Products(), 5);
}

class IndexHolder : public GoodsStage, public ::testing::WithParamInterface<bool> {};

// The product holding the catalogue index is the answer; the refusal is
// reported every time, since nothing is cached for it. The holder may be one
// this run wrote and has not committed yet: the key map is asked in the
// run's own unit of work.
TEST_P(IndexHolder, SingleProductRefusedForItsCatalogueIndexGivesTheHolder) {
  const bool committed = GetParam();
  Start({{"KLUCZ-1", "Klucz"}});
  const std::string holder[] = {
      "INSERT INTO TOWARY (ID, SKROTNAZWY, NAZWA) VALUES (50, 'KLUCZ-1', 'Klucz stary')",
      "INSERT INTO IMPEKSP (IDTABELI, IDLICZ, IDOUT, IDSYSTEMOUT, IDTABELIOUT, WERSJAZRODLA, NUMERDOK)"
      " VALUES (42, 50, 'klucz-1', 7, 42, 3, 'KLUCZ-1')"};
  if (committed) call_->Sql(holder[0] + "\n^\n" + holder[1]);
  StartTrans(Main(), "");
  if (!committed)
    for (const std::string& statement : holder) fb::ExecuteSql(Main(), statement);
  EXPECT_EQ(ImportOne("KLUCZ-1"), 50);
  EXPECT_EQ(ImportOne("KLUCZ-1"), 50);
  RollbackTrans(Main(), "");
  const std::string refusal =
      "Towar o id:KLUCZ-1 \"Klucz\" ma taki sam indeks katalogowy \"KLUCZ-1\"jak towar Telva o id:50 który "
      "odpowiada innemu towarowi w FPP (id: klucz-1)";
  EXPECT_THAT(call_->Texts(msg::kRejection), ElementsAre(refusal));
  EXPECT_THAT(call_->Thread().Lines(), ElementsAre("TW ODR: Klucz KLUCZ-1", "ODRZUT: " + refusal,
                                                   "TW ODR: Klucz KLUCZ-1", "ODRZUT: " + refusal));
  // Nothing written for the refused product.
  EXPECT_EQ(Products(), committed ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Holders, IndexHolder, ::testing::Values(true, false),
                         [](const auto& test_case) { return test_case.param ? "Committed" : "WrittenInThisRun"; });

// An error ends the run even here: the caller's unit of work is undone.
TEST_F(GoodsStage, SingleProductErrorUndoesTheCallersWorkAndStopsTheRun) {
  Start({{"DOBRY-1", "Dobry"}, {"ZŁY-2", "Zły"}});
  BreakProcedureFor("ZŁY-2");
  StartTrans(Main(), "");
  EXPECT_GT(ImportOne("DOBRY-1"), 0);
  EXPECT_EQ(ImportOne("ZŁY-2"), -1);
  EXPECT_FALSE(Main().Active());
  EXPECT_TRUE(call_->Thread().Terminated());
  EXPECT_EQ(Products(), 0);
  const auto errors = call_->Texts(msg::kErrorText);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], StartsWith("Wyjątek(1): "));
  EXPECT_THAT(errors[0], HasSubstr("Towar nie do zapisu"));
  EXPECT_THAT(errors[0], ::testing::Not(StartsWith("Wyjątek(1): 0 - ")));  // the database's error code
  EXPECT_EQ(call_->Thread().Lines().back(), "ZŁY-2");
}

TEST_F(GoodsStage, PhaseDoesNothingWhenGoodsAreNotImported) {
  Start({{"A-1", "Towar"}}, false);
  EXPECT_EQ(stages::ImportGoods(Context(), ""), -1);
  EXPECT_THAT(Statuses(), IsEmpty());
  EXPECT_THAT(HookCalls(), IsEmpty());
  EXPECT_EQ(Products(), 0);
}

// The lines of a phase up to its first row.
std::vector<std::string> PhaseOpening(int rows) {
  // clang-format off
  return {"Import towarów...", "Before: 0 ", "    - otwieranie zapytania", "    <ms>", "    - pobieranie danych",
          "    <ms>", "    rekordów: " + std::to_string(rows), "    - przetwarzanie danych"};
  // clang-format on
}

std::vector<std::string> MaskedMilliseconds(std::vector<std::string> lines) {
  for (std::string& line : lines)
    if (line.starts_with("    ") && line.ends_with(" ms")) line = "    <ms>";
  return lines;
}

// The stop request between two rows: what was written stays, committed, and
// the phase says no more.
TEST_F(GoodsStage, PhaseStoppedBetweenRowsKeepsWhatItWrote) {
  Start(NumberedGoods(5), true);
  call_->Thread().StopAfterDetails(4);  // the heading and three products
  EXPECT_EQ(stages::ImportGoods(Context(), ""), -1);
  EXPECT_TRUE(call_->Thread().Terminated());
  EXPECT_FALSE(Main().Active());
  EXPECT_THAT(Keys(), ElementsAre("P00001", "P00002", "P00003"));
  EXPECT_EQ(MaskedMilliseconds(Statuses()), PhaseOpening(5));
  EXPECT_THAT(HookCalls(), ElementsAre("SP_ON_BEFORE_I_TOWARY"));
  EXPECT_THAT(call_->Texts(msg::kErrorText), IsEmpty());
}

// An error in a row undoes the page's work since the last commit and ends
// the run; the log names the product.
TEST_F(GoodsStage, PhaseErrorUndoesTheOpenWorkAndStopsTheRun) {
  Start(NumberedGoods(5), true);
  BreakProcedureFor("P00004");
  EXPECT_EQ(stages::ImportGoods(Context(), ""), -1);
  EXPECT_TRUE(call_->Thread().Terminated());
  EXPECT_FALSE(Main().Active());
  EXPECT_EQ(Products(), 0);
  EXPECT_EQ(MaskedMilliseconds(Statuses()), PhaseOpening(5));
  const auto errors = call_->Texts(msg::kErrorText);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], StartsWith("Wyjątek(1): "));
  EXPECT_THAT(errors[0], HasSubstr("Towar nie do zapisu"));
  EXPECT_THAT(call_->Thread().Lines(),
              ElementsAre("Import towarów...", "Akcja Nazwa NumerDokZew", "Before: 0 ", "    - otwieranie zapytania",
                          StartsWith("    "), "    - pobieranie danych", StartsWith("    "), "    rekordów: 5",
                          "    - przetwarzanie danych", "TW DOD Towar 1 P00001", "TW DOD Towar 2 P00002",
                          "TW DOD Towar 3 P00003", "P00004"));
  EXPECT_THAT(HookCalls(), ElementsAre("SP_ON_BEFORE_I_TOWARY"));
}

}  // namespace
}  // namespace zv
