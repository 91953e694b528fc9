// The writers of warehouse documents and items against a CRM database: every
// value reaches its parameter with its type and length, which the reference
// procedures store where it can be read back.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "shell/opcje.h"
#include "stages/mag_detail_writer.h"
#include "stages/mag_head_writer.h"
#include "target/connection.h"
#include "target/query.h"
#include "target/stored_procedure.h"
#include "target/transaction.h"
#include "tests/support/firebird_database.h"

namespace zv {
namespace fb {
// Shows a failing fb::Value as NULL or as its quoted text in gtest messages.
void PrintTo(const Value& value, std::ostream* os) { *os << (value.IsNull() ? "NULL" : "'" + value.AsString() + "'"); }
}  // namespace fb
namespace {

using Column = std::pair<std::string, fb::Value>;

// Each test gets its own CRM database. db_ is declared before connection_ because the constructor
// attaches to db_.Name().
class WarehouseWriterTest : public testing::Test {
 protected:
  WarehouseWriterTest() {
    connection_.Attach(db_.Name(), test::Sysdba());
    // These options come back in the WERSJAZRODLA and IDKONFIMPORT columns the tests check.
    options_.WersjaZrodla = 3;
    options_.IdKonfImport = 12;
  }

  // The scripts separate their statements with lines holding "^".
  void Sql(const std::string& script) { test::ExecuteScript(db_.Name(), script); }

  // The columns of the only row of `sql`, each compared with what it must hold.
  void ExpectRow(const std::string& sql, const std::vector<Column>& expected) {
    // The row is read in a transaction of its own, so it sees only what the writers committed.
    // That is why every write goes through Committed.
    fb::Transaction read(connection_);
    fb::Query query(connection_, read, sql);
    query.Open();
    ASSERT_FALSE(query.Eof()) << sql;
    // Only the listed columns are compared; the others in SELECT * are ignored.
    for (const auto& [name, value] : expected) EXPECT_EQ(query.Field(name), value) << name;
    query.Next();
    // Checks that the query gave exactly one row, so a second write that inserted instead of
    // updating fails here.
    EXPECT_TRUE(query.Eof()) << "more than one row: " << sql;
    query.Close();
    read.Commit();
  }

  // Runs one write, then commits the fixture's transaction so that ExpectRow can see its rows. The
  // answer is taken before the commit.
  template <class Write>
  WriteAnswer Committed(Write&& write) {
    const WriteAnswer answer = write();
    transaction_.Commit();
    return answer;
  }

  test::CrmDatabase db_;
  fb::Connection connection_;
  fb::Transaction transaction_{connection_};
  TOpcjeGImp options_;
};

class WarehouseHeaderWriterTest : public WarehouseWriterTest {
 protected:
  // 7 is the source system id; it comes back as IDSYSTEMOUT in the key map.
  WriteAnswer Write(const TMagHead& record) {
    return Committed([&] { return WriteWarehouseHeader(procedure_, 7, options_, record); });
  }

  // A document of the default warehouse (id 1) with a value in every field.
  static TMagHead Document() {
    // The reset runs first so that fields the function leaves unset hold the writer's defaults.
    TMagHead record;
    ResetWarehouseHeader(record);
    record.IDDOKUMENTYMAGZEW = "1501";
    record.NUMERDOKZEW = "17/2024/PZ";
    record.NUMER_STR = "17/2024/PZ";
    record.IDMAGAZYN = 1;
    record.IDTYPU = 5;
    record.NUMER = 17;
    record.DATADOKUMENTU = EncodeDateTime({2024, 3, 15, 10, 30, 0, 0});
    record.NETTO = 1234.5678;
    record.VAT = 283.95;
    record.UWAGI = "Uwagi: źdźbło";
    record.DODATKOWE = "Dodatkowe: żółw";
    record.SUFIX = "PZ";
    record.DOKUMENTMOPIS = "Dostawa ważna";
    record.NUMERDOKZEWHANDL = "FV 1/2024";
    return record;
  }

  // Built after the base class's members, so the procedure runs in transaction_, the one that
  // Committed commits.
  fb::StoredProcedure sp_{connection_, transaction_, "SP_IMPORTUJMAGHEAD"};
  WarehouseHeaderProcedure procedure_{sp_};
};

// The reset must overwrite a filled record: ids become -1, amounts 0 and texts empty. The date
// becomes the current time, checked between two calls of Now().
TEST_F(WarehouseHeaderWriterTest, ResetGivesTheDefaults) {
  TMagHead record = Document();
  const TDateTime before = Now();
  ResetWarehouseHeader(record);
  EXPECT_EQ(record.IDKONTRAHENTA, -1);
  EXPECT_EQ(record.IDMAGAZYN, -1);
  EXPECT_EQ(record.IDMAGAZYN_DOCELOWY, -1);
  EXPECT_EQ(record.IDTYPU, -1);
  EXPECT_EQ(record.IDFAKHEAD, -1);
  EXPECT_EQ(record.NUMER, -1);
  EXPECT_EQ(record.IDOPERATORA, -1);
  EXPECT_EQ(record.IDPRACOWNIKA, -1);
  EXPECT_EQ(record.IDETAPU, -1);
  EXPECT_EQ(record.NETTO, 0);
  EXPECT_EQ(record.VAT, 0);
  for (const std::string* text : {&record.IDKONTRAHENTZEW, &record.IDDOKUMENTYMAGZEW, &record.IDKOREKTYZWEW,
                                  &record.NUMERDOKZEW, &record.NUMER_STR, &record.FAKHEADZEW, &record.UWAGI,
                                  &record.DODATKOWE, &record.SUFIX, &record.DOKUMENTMOPIS, &record.NUMERDOKZEWHANDL})
    EXPECT_EQ(*text, "");
  EXPECT_GE(record.DATADOKUMENTU, before);
  EXPECT_LE(record.DATADOKUMENTU, Now());
}

// Action 0 means the document was added. The row must carry each field under its column, for
// example IDMAGAZYN as IDMAGAZYNU, and IDKONFIMPORT from the options.
TEST_F(WarehouseHeaderWriterTest, EveryValueReachesTheDocumentAndTheKeyMap) {
  // The contractor and the invoice are found through the key map of their
  // source keys under the table codes the writer sends.
  Sql("INSERT INTO KONTRAHENT (ID, SKROTNAZWY) VALUES (40, 'ŁOŚ')\n^\n"
      "INSERT INTO IMPEKSP (IDTABELI, IDLICZ, IDOUT, IDSYSTEMOUT, IDTABELIOUT, WERSJAZRODLA) "
      "VALUES (25, 40, 'ŁOŚ', 7, 25, 3)\n^\n"
      "INSERT INTO FAKHEAD (ID) VALUES (50)\n^\n"
      "INSERT INTO IMPEKSP (IDTABELI, IDLICZ, IDOUT, IDSYSTEMOUT, IDTABELIOUT, WERSJAZRODLA) "
      "VALUES (4, 50, '880', 7, 4, 3)");
  // No contractor or invoice id is set, so both must be found from their source keys through the
  // map rows inserted above.
  TMagHead record = Document();
  record.IDKONTRAHENTZEW = "ŁOŚ";
  record.FAKHEADZEW = "880";
  record.IDOPERATORA = 3;
  record.IDPRACOWNIKA = 4;
  record.IDETAPU = 6;
  record.IDMAGAZYN_DOCELOWY = 2;
  const WriteAnswer answer = Write(record);
  EXPECT_EQ(answer.action, 0);
  ASSERT_GT(answer.id, 0);
  ExpectRow("SELECT * FROM MAGHEAD", {{"ID", answer.id},
                                      {"IDTYPU", 5},
                                      {"IDKONTRAHENTA", 40},
                                      {"IDMAGAZYNU", 1},
                                      {"IDMAGAZYNU_DOCELOWY", 2},
                                      {"IDFAKHEAD", 50},
                                      {"NUMER", 17},
                                      {"NUMER_STR", "17/2024/PZ"},
                                      {"SUFIX", "PZ"},
                                      {"DATA", fb::DateTimeValue{EncodeDateTime({2024, 3, 15, 10, 30, 0, 0})}},
                                      {"IDOPERATORA", 3},
                                      {"IDPRACOWNIKA", 4},
                                      {"NETTO", 1234.5678},
                                      {"VAT", 283.95},
                                      {"UWAGI", "Uwagi: źdźbło"},
                                      {"DODATKOWE", "Dodatkowe: żółw"},
                                      {"IDKONFIMPORT", 12},
                                      {"IDETAPU", 6},
                                      {"DOKUMENTMOPIS", "Dostawa ważna"},
                                      {"NUMERDOKZEWHANDL", "FV 1/2024"}});
  // The document itself is recorded in the key map under table code 79, with its source key as
  // IDOUT and NUMERDOKZEW as NUMERDOK.
  ExpectRow("SELECT * FROM IMPEKSP WHERE IDTABELI = 79", {{"IDLICZ", answer.id},
                                                          {"IDOUT", "1501"},
                                                          {"IDSYSTEMOUT", 7},
                                                          {"IDTABELIOUT", 79},
                                                          {"WERSJAZRODLA", 3},
                                                          {"NUMERDOK", "17/2024/PZ"}});
}

// With ids given directly, no key map rows are needed.
TEST_F(WarehouseHeaderWriterTest, ContractorAndInvoiceByTheirIds) {
  Sql("INSERT INTO KONTRAHENT (ID, SKROTNAZWY) VALUES (41, 'SOWA')\n^\nINSERT INTO FAKHEAD (ID) VALUES (51)");
  TMagHead record = Document();
  record.IDKONTRAHENTA = 41;
  record.IDFAKHEAD = 51;
  Write(record);
  ExpectRow("SELECT IDKONTRAHENTA, IDFAKHEAD FROM MAGHEAD", {{"IDKONTRAHENTA", 41}, {"IDFAKHEAD", 51}});
}

// Limits are counted in characters, not bytes: 100 for the key, 30 for NUMER_STR, 50 for NUMERDOK,
// 10 for SUFIX, 250 for DOKUMENTMOPIS and 30 for NUMERDOKZEWHANDL. UWAGI keeps all 5001
// characters.
TEST_F(WarehouseHeaderWriterTest, TextsAreCutToTheirParametersInCharacters) {
  TMagHead record = Document();
  record.IDDOKUMENTYMAGZEW = std::string(99, '9') + "ąę";
  // The same text is cut to 30 characters as NUMER_STR but to 50 as the key map's NUMERDOK.
  record.NUMERDOKZEW = record.NUMER_STR = std::string(29, 'N') + "Ż" + std::string(19, 'M') + "ŹX";
  record.SUFIX = "PZ-ŁÓDŹ-ŚLĄSK";
  record.DOKUMENTMOPIS = std::string(249, 'o') + "óą";
  record.NUMERDOKZEWHANDL = std::string(29, 'h') + "śś";
  record.UWAGI = std::string(5000, 'u') + "ł";
  Write(record);
  ExpectRow("SELECT * FROM MAGHEAD", {{"NUMER_STR", std::string(29, 'N') + "Ż"},
                                      {"SUFIX", "PZ-ŁÓDŹ-ŚL"},
                                      {"DOKUMENTMOPIS", std::string(249, 'o') + "ó"},
                                      {"NUMERDOKZEWHANDL", std::string(29, 'h') + "ś"},
                                      {"UWAGI", std::string(5000, 'u') + "ł"}});
  ExpectRow(
      "SELECT * FROM IMPEKSP WHERE IDTABELI = 79",
      {{"IDOUT", std::string(99, '9') + "ą"}, {"NUMERDOK", std::string(29, 'N') + "Ż" + std::string(19, 'M') + "Ź"}});
}

// A change applied to a copy of the first document before writing it again, and the action the
// second write must answer.
struct HeaderAnswerCase {
  const char* name;
  void (*change)(TMagHead&);
  int action;
};

void PrintTo(const HeaderAnswerCase& c, std::ostream* os) { *os << c.name; }

class WarehouseHeaderAnswer : public WarehouseHeaderWriterTest, public testing::WithParamInterface<HeaderAnswerCase> {};

// The second call for the same source document, unchanged or changed.
TEST_P(WarehouseHeaderAnswer, OfTheSecondCall) {
  // The id must stay the first one in every case, so the document is updated or left alone, never
  // added twice.
  const TMagHead first = Document();
  const WriteAnswer added = Write(first);
  TMagHead again = first;
  GetParam().change(again);
  const WriteAnswer answer = Write(again);
  EXPECT_EQ(answer.action, GetParam().action);
  EXPECT_EQ(answer.id, added.id);
}

// Unchanged answers 1. A change in an amount or a text answers 2, even one as small as 0.01 in
// NETTO.
INSTANTIATE_TEST_SUITE_P(Calls, WarehouseHeaderAnswer,
                         testing::Values(HeaderAnswerCase{"Unchanged", [](TMagHead&) {}, 1},
                                         HeaderAnswerCase{"NetChanged", [](TMagHead& r) { r.NETTO += 0.01; }, 2},
                                         HeaderAnswerCase{"DescriptionChanged",
                                                          [](TMagHead& r) { r.DOKUMENTMOPIS = "Inny opis"; }, 2}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// A document without a warehouse is refused with action 4, and no id is given.
TEST_F(WarehouseHeaderWriterTest, NoWarehouseIsRefused) {
  TMagHead record = Document();
  record.IDMAGAZYN = -1;
  const WriteAnswer answer = Write(record);
  EXPECT_EQ(answer.action, 4);
  EXPECT_EQ(answer.id, -1);
}

class WarehouseItemWriterTest : public WarehouseWriterTest {
 protected:
  // Document 60 and product 70 exist for every item test. The product's source key 'młotek-1' is
  // mapped under table code 42.
  WarehouseItemWriterTest() {
    Sql("INSERT INTO MAGHEAD (ID, IDTYPU, IDMAGAZYNU) VALUES (60, 5, 1)\n^\n"
        "INSERT INTO TOWARY (ID, SKROTNAZWY) VALUES (70, 'MŁOTEK')\n^\n"
        "INSERT INTO IMPEKSP (IDTABELI, IDLICZ, IDOUT, IDSYSTEMOUT, IDTABELIOUT, WERSJAZRODLA) "
        "VALUES (42, 70, 'młotek-1', 7, 42, 3)");
  }

  WriteAnswer Write(const TMagDetail& record) {
    return Committed([&] { return WriteWarehouseItem(procedure_, 7, options_, record); });
  }

  // An item of document 60 with a value in every field.
  static TMagDetail Item() {
    TMagDetail record;
    record.IDDOKUMENTYMAGZEW = record.MAGDETAILZEW = "1501_2";
    record.IDDOKUMENTYMAG = 60;
    record.IDTOWARUZEW = "młotek-1";
    record.LP = 2;
    record.IDTOWARU = 70;
    // The blanks and lower case are there to show the unit being trimmed and upper-cased when
    // stored.
    record.JM = " szt ";
    record.ILOSC = 3.5;
    record.CENANETTO = 12;
    record.WARTOSCNETTO = 35;
    record.WARTOSCRABAT = 2;
    record.WARTOSCVAT = 8.05;
    record.UWAGI = "Cecha: źdźbło";
    return record;
  }

  fb::StoredProcedure sp_{connection_, transaction_, "SP_IMPORTUJMAGDETAIL"};
  WarehouseItemProcedure procedure_{sp_};
};

// Action 0 means the item was added. No invoice item is given, so IDFAKDETAIL must be NULL.
TEST_F(WarehouseItemWriterTest, EveryValueReachesTheItemAndTheKeyMap) {
  TMagDetail record = Item();
  record.IDJM = 9;
  record.ILOSCWYDANO = 1.25;
  record.ILOSCZAREZERWOWANO = 0.5;
  record.DODATKOWE = "Dodatkowe: żółw";
  record.NUMERDOKZEW = "WZ-1";
  const WriteAnswer answer = Write(record);
  EXPECT_EQ(answer.action, 0);
  ASSERT_GT(answer.id, 0);
  ExpectRow("SELECT * FROM MAGDETAIL", {{"ID", answer.id},
                                        {"IDHEAD", 60},
                                        {"IDFAKDETAIL", fb::Value()},
                                        {"LP", 2},
                                        {"IDTOWARU", 70},
                                        {"IDJM", 9},
                                        {"JM", "SZT"},
                                        {"ILOSC", 3.5},
                                        {"ILOSCWYDANO", 1.25},
                                        {"ILOSCZAREZERWOWANO", 0.5},
                                        {"CENANETTO", 12.0},
                                        {"WARTOSCNETTO", 35.0},
                                        {"WARTOSCRABAT", 2.0},
                                        {"WARTOSCVAT", 8.05},
                                        {"UWAGI", "Cecha: źdźbło"},
                                        {"DODATKOWE", "Dodatkowe: żółw"}});
  // Items are recorded in the key map under table code 80, with NUMERDOKZEW as NUMERDOK.
  ExpectRow("SELECT * FROM IMPEKSP WHERE IDTABELI = 80", {{"IDLICZ", answer.id},
                                                          {"IDOUT", "1501_2"},
                                                          {"IDSYSTEMOUT", 7},
                                                          {"IDTABELIOUT", 80},
                                                          {"WERSJAZRODLA", 3},
                                                          {"NUMERDOK", "WZ-1"}});
}

// The product and the invoice item are found through the key map of their
// source keys under the table codes the writer sends.
TEST_F(WarehouseItemWriterTest, ProductAndInvoiceItemByTheirSourceKeys) {
  // The invoice item's source key '900_1' is mapped under table code 3.
  Sql("INSERT INTO FAKHEAD (ID) VALUES (80)\n^\nINSERT INTO FAKDETAIL (ID, IDHEAD) VALUES (81, 80)\n^\n"
      "INSERT INTO IMPEKSP (IDTABELI, IDLICZ, IDOUT, IDSYSTEMOUT, IDTABELIOUT, WERSJAZRODLA) "
      "VALUES (3, 81, '900_1', 7, 3, 3)");
  TMagDetail record = Item();
  // With no product id, the product must be found from IDTOWARUZEW through the map row under 42.
  record.IDTOWARU = -1;
  record.FAKDETAILZEW = "900_1";
  EXPECT_EQ(Write(record).action, 0);
  ExpectRow("SELECT IDTOWARU, IDFAKDETAIL FROM MAGDETAIL", {{"IDTOWARU", 70}, {"IDFAKDETAIL", 81}});
}

// The unit is upper-cased and then cut to 80 characters: 79 'K' and "ł". The key is cut to 100,
// and UWAGI keeps all 5001 characters.
TEST_F(WarehouseItemWriterTest, UnitAndKeysCutToTheirParameters) {
  TMagDetail record = Item();
  record.JM = std::string(79, 'k') + "łg";
  record.IDDOKUMENTYMAGZEW = record.MAGDETAILZEW = std::string(99, '1') + "ąę";
  record.UWAGI = std::string(5000, 'c') + "ł";
  Write(record);
  ExpectRow("SELECT JM, UWAGI FROM MAGDETAIL",
            {{"JM", std::string(79, 'K') + "ł"}, {"UWAGI", std::string(5000, 'c') + "ł"}});
  ExpectRow("SELECT IDOUT FROM IMPEKSP WHERE IDTABELI = 80", {{"IDOUT", std::string(99, '1') + "ą"}});
}

// As for documents, but `same_id` says whether the second answer keeps the first id or gives -1.
struct ItemAnswerCase {
  const char* name;
  void (*change)(TMagDetail&);
  int action;
  bool same_id;
};

void PrintTo(const ItemAnswerCase& c, std::ostream* os) { *os << c.name; }

class WarehouseItemAnswer : public WarehouseItemWriterTest, public testing::WithParamInterface<ItemAnswerCase> {};

// The call after a first one that added the item.
TEST_P(WarehouseItemAnswer, OfTheSecondCall) {
  const WriteAnswer added = Write(Item());
  TMagDetail again = Item();
  GetParam().change(again);
  const WriteAnswer answer = Write(again);
  EXPECT_EQ(answer.action, GetParam().action);
  EXPECT_EQ(answer.id, GetParam().same_id ? added.id : -1);
}

// A unit differing only in case still counts as unchanged because the unit is normalised before
// the comparison. A missing document answers 6 and a missing product answers 7, both without an
// id.
INSTANTIATE_TEST_SUITE_P(
    Calls, WarehouseItemAnswer,
    testing::Values(ItemAnswerCase{"Unchanged", [](TMagDetail&) {}, 1, true},
                    ItemAnswerCase{"UnitInAnotherCase", [](TMagDetail& r) { r.JM = "SZT"; }, 1, true},
                    ItemAnswerCase{"VatChanged", [](TMagDetail& r) { r.WARTOSCVAT = 0; }, 2, true},
                    ItemAnswerCase{"DocumentMissing", [](TMagDetail& r) { r.IDDOKUMENTYMAG = -1; }, 6, false},
                    ItemAnswerCase{"ProductMissing",
                                   [](TMagDetail& r) {
                                     // Both the id and the source key must be unknown for the
                                     // product to count as missing.
                                     r.IDTOWARU = -1;
                                     r.IDTOWARUZEW = "NIE-MA";
                                   },
                                   7, false}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace zv
