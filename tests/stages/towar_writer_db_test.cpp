// The goods writer against a CRM database on the private server: every
// parameter of SP_IMPORTUJTOWAR gets its value with its type, and the CRM
// stores what it got.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "stages/towar_writer.h"
#include "target/data_module.h"
#include "target/query.h"
#include "target/transaction_helpers.h"
#include "tests/support/firebird_database.h"

namespace zv {
namespace {

using fb::Value;

// Longer than every parameter it goes to, with Polish letters all the way.
std::string Repeated(const std::string& piece, int times) {
  // A count of zero or less gives an empty text.
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Each test gets a new CRM database and a module connected to it. db_ is declared first, so it
// outlives the module.
class GoodsWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    TdmSettings settings = DefaultTdmSettings({test::ServerHost() + ":", "", db_.Path()}, [] { return false; });
    settings.pass_dm = &pass_dm_;
    dm_ = std::make_unique<TDM>(settings);
    dm_->DataModuleCreate();
    // A fatal failure in SetUp keeps the test body from running.
    ASSERT_TRUE(dm_->DbConnected());
    procedure_ = std::make_unique<GoodsProcedure>(dm_->IBSPTW());
    // These options come back in the procedure's parameters: branch 4, operator 9, source version
    // 3, and 127 as the double 127.0.
    options_.IdOddzialu = 4;
    options_.IdOperatora = 9;
    options_.WersjaZrodla = 3;
    options_.OpcjeAktualizacji = (1 << 16) | 0x5;
    options_.OPCJE_TOWARYWSZYSTKIEDANE = true;
    options_.DodatkoweOpcje = 127;
    options_.OpcjeImportu = (1 << 15) | (1 << 17) | (1 << 19);
  }

  // Commits the write so that Row, which reads through the module's other transaction, sees it. 7
  // is the system id, which reaches AIDSYSTEM and IMPEKSP.IDSYSTEMOUT.
  GoodsWritten Write(const TTowar& towar) {
    StartTrans(dm_->Transaction(), "");
    const GoodsWritten written = WriteGoods(*procedure_, 7, options_, towar);
    CommitTrans(dm_->Transaction(), "");
    return written;
  }

  // The values of one row of a query on committed data, in column order.
  std::vector<Value> Row(const std::string& sql) {
    // Only the first row is read; no row gives an empty vector.
    StartTrans(dm_->TransactionR(), "");
    fb::Query query(dm_->BazaDanych(), dm_->TransactionR(), sql);
    query.Open();
    std::vector<Value> values;
    if (!query.Eof())
      for (std::size_t i = 0; i < query.FieldCount(); ++i) values.push_back(query.Field(i));
    query.Close();
    CommitTrans(dm_->TransactionR(), "");
    return values;
  }

  test::CrmDatabase db_;
  TPassDM pass_dm_;
  std::unique_ptr<TDM> dm_;
  std::unique_ptr<GoodsProcedure> procedure_;
  TOpcjeGImp options_;
};

TEST_F(GoodsWriter, SendsEveryParameterWithItsValueAndType) {
  TTowar towar;
  ResetGoods(towar, options_);
  // The texts are longer than their parameters, so each is cut. The key loses ź down to 100
  // characters, KOD, SWW and KODTOWARU keep 50, the name keeps 125 pairs, and the group, subgroup,
  // VAT and unit keep 80.
  towar.IDTOWARZEW = "ŁK-" + Repeated("ź", 105);
  towar.NUMERDOKZEW = "  łk-żółw " + Repeated("ą", 45);
  towar.KOD = Repeated("k", 55);
  // Cut to 30 characters and upper-cased: the 8-character prefix "ŁK-ŻÓŁW-" plus 22 Ę.
  towar.SKROTNAZWY = "łk-żółw-" + Repeated("ę", 30);
  towar.NAZWA = Repeated("Ńa", 130);
  towar.ILOSCDNI = 14;
  towar.CENA0 = 100.01;
  towar.CENA1 = 101.5;
  towar.CENA2 = 102.25;
  towar.CENA3 = 103.125;
  towar.CENA4 = 104.75;
  towar.ARC = 0;
  towar.SWW = Repeated("ś", 55);
  towar.ILOSC = -3.5;
  towar.KODTOWARU = Repeated("ć", 55);
  towar.MASA = 1.5;
  towar.DLUGOSC = 2.5;
  towar.SZEROKOSC = 3.5;
  towar.WYSOKOSC = 4.5;
  towar.IDFORMULY = 11;
  towar.WSPOLCZYNNIK = 0.75;
  towar.IDFORMULYGWAR = 12;
  towar.CENAZAKUPU = 55.55;
  towar.IDGWARANCJI = 13;
  towar.GRUPATOWAROWA = Repeated("g", 85);
  towar.PODGRUPA = Repeated("p", 85);
  towar.VAT = Repeated("v", 85);
  towar.JM = Repeated("j", 85);
  towar.STANMIN = 6.5;
  towar.MODYFIKATOR = "Modyfikator: źdźbło";
  towar.MAXRABATPROC = 12.5;
  towar.IDRODZAJ = 15;
  const GoodsWritten written = Write(towar);
  // 0 is the answer for a product new to the CRM.
  EXPECT_EQ(written.action, 0);
  ASSERT_GT(written.id, 0);

  const std::string code = "ŁK-ŻÓŁW " + Repeated("Ą", 40);  // the first 50 characters, trimmed
  const std::vector<std::pair<const char*, Value>> sent = {
      {"AIDSYSTEM", 7},
      {"AIDODDZIALU", 4},
      {"AIDTABELITOWARY", 42},
      {"AIDTABELITOWARYZEW", 42},
      {"AIDTOWARZEW", "ŁK-" + Repeated("ź", 97)},
      {"ANUMERDOKZEW", code},
      {"AWERSJAZRODLA", 3},
      {"AKOD", Repeated("k", 50)},
      {"ASKROTNAZWY", "ŁK-ŻÓŁW-" + Repeated("Ę", 22)},
      {"ANAZWA", Repeated("Ńa", 125)},
      {"AIDOPERATORA", 9},
      {"AILOSCDNI", 14},
      {"AUSUNIETY", 0},
      {"AHANDLOWY", 1},
      {"APROMOCYJNY", 0},
      {"ACENA0", 100.01},
      {"ACENA1", 101.5},
      {"ACENA2", 102.25},
      {"ACENA3", 103.125},
      {"ACENA4", 104.75},
      {"ASERWISOWY", 1},
      {"AARC", 0},
      {"AEDIT", 0},
      {"ASWW", Repeated("ś", 50)},
      {"AILOSC", -3.5},
      {"AKODTOWARU", Repeated("ć", 50)},
      {"APRODUKCYJNY", 0},
      {"AMASA", 1.5},
      {"ADLUGOSC", 2.5},
      {"ASZEROKOSC", 3.5},
      {"AWYSOKOSC", 4.5},
      {"ASYNC", 1},
      {"AEXXID", -1},
      {"AIDFORMULY", 11},
      {"AWSPOLCZYNNIK", 0.75},
      {"AIDFORMULYGWAR", 12},
      {"ACENAZAKUPU", 55.55},
      {"APRODUKT", 1},
      {"AIDGWARANCJI", 13},
      {"AGRUPATOWAROWA", Repeated("g", 80)},
      {"APODGRUPA", Repeated("p", 80)},
      {"AVAT", Repeated("v", 80)},
      {"AJM", Repeated("j", 80)},
      {"AOPCJE_TOWARYWSZYSTKIEDANE", 1},
      {"AOPCJE_AKTUALIZACJI", (1 << 16) | 0x5},
      {"ASTANMIN", 6.5},
      {"ADODATKOWEOPCJE", 127.0},
      {"AMODYFIKATOR", "Modyfikator: źdźbło"},
      {"AMAXRABATPROC", 12.5},
      {"AIDRODZAJ", 15},
  };
  fb::StoredProcedure& sp = dm_->IBSPTW();
  // Only two parameters may be missing from the list, so an input added to the procedure breaks
  // the test.
  ASSERT_EQ(sp.ParamCount(), sent.size() + 2);
  // Value and type: a whole number is not taken for a floating-point one.
  for (const auto& [name, value] : sent) EXPECT_EQ(sp.Param(name).Get(), value) << name;

  // What the CRM stored of them.
  const std::vector<Value> product = Row(
      "SELECT SKROTNAZWY, NAZWA, KOD, KODTOWARU, SWW, ILOSCDNI, HANDLOWY, PROMOCYJNY, SERWISOWY, PRODUKCYJNY, PRODUKT,"
      " CENA0, CENA1, CENA2, CENA3, CENA4, CENAZAKUPU, ILOSC, STANMIN, MASA, DLUGOSC, SZEROKOSC, WYSOKOSC, IDFORMULY,"
      " WSPOLCZYNNIK, IDFORMULYGWAR, IDGWARANCJI, GRUPATOWAROWA, PODGRUPA, VAT, JM, MODYFIKATOR, MAXRABATPROC,"
      " IDRODZAJ, IDODDZIALU, IDOPERATORA, EXXID, SYNC, EDIT, USUNIETY, ARC FROM TOWARY WHERE ID = " +
      std::to_string(written.id));
  // Pairs by position with the SELECT above, and the loop compares both sides as strings, so a
  // column's type may differ from its parameter's.
  const std::vector<const char*> stored_from = {
      "ASKROTNAZWY",  "ANAZWA",     "AKOD",         "AKODTOWARU",    "ASWW",           "AILOSCDNI",    "AHANDLOWY",
      "APROMOCYJNY",  "ASERWISOWY", "APRODUKCYJNY", "APRODUKT",      "ACENA0",         "ACENA1",       "ACENA2",
      "ACENA3",       "ACENA4",     "ACENAZAKUPU",  "AILOSC",        "ASTANMIN",       "AMASA",        "ADLUGOSC",
      "ASZEROKOSC",   "AWYSOKOSC",  "AIDFORMULY",   "AWSPOLCZYNNIK", "AIDFORMULYGWAR", "AIDGWARANCJI", "AGRUPATOWAROWA",
      "APODGRUPA",    "AVAT",       "AJM",          "AMODYFIKATOR",  "AMAXRABATPROC",  "AIDRODZAJ",    "AIDODDZIALU",
      "AIDOPERATORA", "AEXXID",     "ASYNC",        "AEDIT",         "AUSUNIETY",      "AARC"};
  // Checked before the loop, so a list of the wrong length cannot index past either vector.
  ASSERT_EQ(product.size(), stored_from.size());
  for (std::size_t i = 0; i < product.size(); ++i)
    EXPECT_EQ(product[i].AsString(), sp.Param(stored_from[i]).AsString()) << stored_from[i];

  // The import link holds the product's id, the cut key and the cut, upper-cased code.
  EXPECT_THAT(Row("SELECT IDTABELI, IDLICZ, IDOUT, IDSYSTEMOUT, IDTABELIOUT, WERSJAZRODLA, NUMERDOK FROM IMPEKSP"),
              ::testing::ElementsAre(Value(42), Value(written.id), Value("ŁK-" + Repeated("ź", 97)), Value(7),
                                     Value(42), Value(3), Value(code)));
}

// The code is the key's trimmed form; the writer upper-cases it, and the key
// keeps its blanks.
TEST_F(GoodsWriter, CodeIsUpperCasedAndTheKeyKeptAsRead) {
  TTowar towar;
  ResetGoods(towar, options_);
  // The trailing blanks stay in the key but not in the code.
  towar.IDTOWARZEW = "śruba-7  ";
  towar.NUMERDOKZEW = "śruba-7";
  towar.SKROTNAZWY = "śruba-7";
  towar.NAZWA = "Śruba";
  const GoodsWritten written = Write(towar);
  EXPECT_EQ(written.action, 0);
  fb::StoredProcedure& sp = dm_->IBSPTW();
  EXPECT_EQ(sp.Param("AIDTOWARZEW").AsString(), "śruba-7  ");
  EXPECT_EQ(sp.Param("ANUMERDOKZEW").AsString(), "ŚRUBA-7");
  EXPECT_EQ(sp.Param("ASKROTNAZWY").AsString(), "ŚRUBA-7");
  EXPECT_THAT(Row("SELECT IDOUT, NUMERDOK FROM IMPEKSP"), ::testing::ElementsAre(Value("śruba-7  "), Value("ŚRUBA-7")));
}

// The action code comes back as answered (the stage takes its low 8 bits),
// with the id of the product.
TEST_F(GoodsWriter, ReturnsTheAnswerOfTheProcedure) {
  TTowar towar;
  ResetGoods(towar, options_);
  towar.IDTOWARZEW = towar.NUMERDOKZEW = towar.SKROTNAZWY = "M-1";
  towar.CENA0 = 10;
  const GoodsWritten added = Write(towar);
  EXPECT_EQ(added.action, 0);
  const GoodsWritten unchanged = Write(towar);
  EXPECT_EQ(unchanged.action, 1);
  EXPECT_EQ(unchanged.id, added.id);
  towar.CENA0 = 11;
  const GoodsWritten updated = Write(towar);
  EXPECT_EQ(updated.action, 2);
  EXPECT_EQ(updated.id, added.id);

  // The TEST_TOWAR row for M-2 makes the procedure answer 259 with id 77. The writer returns 259
  // whole, and the stage's low 8 bits of it would be 3.
  test::ExecuteScript(db_.Name(), "INSERT INTO TEST_TOWAR (IDTOWARZEW, OAKCJA, OIDTOWAR) VALUES ('M-2', 259, 77)");
  towar.IDTOWARZEW = "M-2";
  const GoodsWritten forced = Write(towar);
  EXPECT_EQ(forced.action, 259);
  EXPECT_EQ(forced.id, 77);
}

}  // namespace
}  // namespace zv
