// Warehouse documents in whole import runs driven as the CRM drives them:
// the removal of items deleted at the source, the headers and the items.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/datetime.h"
#include "tests/e2e/import_run_fixture.h"
#include "tools/fppcs-dataset/dataset_generator.h"

namespace zv::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::UnorderedElementsAre;

int DayNumber(int days_ago) { return dataset::FppDayNumber(Today() - days_ago); }

// Warehouse documents of the last days (the generated ones lie years before
// the analysed period): a receipt with three items, an open issue (never
// read, so its item has no header in the run), a transfer with two items.
std::string RecentDocuments() {
  std::string sql =
      "INSERT INTO MATERIA (M_KOD, M_NAZWA, M_JM) VALUES ('MAG-1', 'Śruba', 'szt'), ('MAG-2', 'Blacha', 'kg');\n";
  const auto doc = [&](int id, int type, const char* series, int open) {
    sql += fmt::format(
        "INSERT INTO TRANHEAD (H_ID, H_TYP, H_ROK, H_NUMER, H_SERIA, H_X, H_DATA, H_KON, H_TOTAL, H_VAT, H_OTWARTA) "
        "VALUES ({0}, {1}, 2024, {0}, '{2}', '', {3}, '', 100, 23, {4});\n",
        id, type, series, DayNumber(1), open);
  };
  const auto item = [&](int id, int lp, int type, const char* code) {
    sql += fmt::format(
        "INSERT INTO TRANELEM (E_ID, E_LP, E_DATA, E_TYP, E_KOD, E_ILE, E_JM, E_CENAT, E_CENAF, E_PODATEK, E_CECHA) "
        "VALUES ({}, {}, {}, {}, '{}', 2, 'szt', 12.5, 10, '23', '');\n",
        id, lp, DayNumber(1), type, code);
  };
  doc(90001, 5, "PZ", 0);
  for (int lp = 1; lp <= 3; ++lp) item(90001, lp, 5, lp == 2 ? "MAG-2" : "MAG-1");
  doc(90002, 6, "WZ", 1);
  item(90002, 1, 6, "MAG-1");
  doc(90003, 12, "MM", 0);
  for (int lp = 1; lp <= 2; ++lp) item(90003, lp, 12, "MAG-2");
  return sql;
}

class WarehouseRun : public ImportRunTest {
 protected:
  WarehouseRun() { SourceSql(RecentDocuments()); }

  void ConfigureWarehouse() {
    Sql("DELETE FROM KONFIMPORT");
    Configure(true, import_bit::kWarehouse);
  }
  // Every value of every warehouse row of the CRM and its key-map rows.
  std::vector<std::string> CrmRows() {
    std::vector<std::string> rows;
    for (const char* sql :
         {"SELECT ID || '|' || IDTYPU || '|' || IDMAGAZYNU || '|' || NUMER_STR || '|' || DATA || '|' || NETTO || '|' "
          "|| "
          "VAT || '|' || USUNIETY FROM MAGHEAD ORDER BY ID",
          "SELECT ID || '|' || IDHEAD || '|' || LP || '|' || IDTOWARU || '|' || JM || '|' || ILOSC || '|' || "
          "WARTOSCNETTO || '|' || WARTOSCVAT || '|' || USUNIETY FROM MAGDETAIL ORDER BY ID",
          "SELECT ID || '|' || IDTABELI || '|' || IDLICZ || '|' || IDOUT FROM IMPEKSP ORDER BY ID"}) {
      const auto part = db_.Column(sql);
      rows.insert(rows.end(), part.begin(), part.end());
    }
    return rows;
  }
  std::vector<std::string> Statuses() const { return Masked(Texts("status")); }
};

constexpr char kRemovedNone[] = "  Usunięto: 0 pozycji";

TEST_F(WarehouseRun, FirstRunAddsTheDocumentsToTheDefaultWarehouseAndASecondChangesNothing) {
  ConfigureWarehouse();
  EXPECT_EQ(Run(), 0) << Output();
  EXPECT_THAT(Texts("error"), IsEmpty());
  EXPECT_THAT(Texts("end"), ElementsAre("0"));
  std::vector<std::string> phases;
  for (const auto& text : Texts("phase")) phases.push_back(text.substr(0, text.find(' ')));
  EXPECT_THAT(phases, ElementsAre("533", "532", "533", "0"));
  auto statuses = Statuses();
  EXPECT_THAT(statuses, Contains(kRemovedNone));
  EXPECT_THAT(statuses, Contains("  Nowych: 2, bez zmian: 0, zaktualizowanych: 0, brak kontrahenta: 0, "
                                 "nieobsługiwany typ: 0"));
  // The item of the open document has no header in the run and is not sent.
  EXPECT_THAT(statuses, Contains("  Nowych: 5, starych: 0, zaktualizowanych: 0, pominięto: 0, brak nagłówka: 1"));
  EXPECT_THAT(statuses, Not(Contains("Brak magazynu dla dokumentów magazynowych")));
  // Booked to MAGAZYN GŁÓWNY, the CRM's warehouse 1.
  EXPECT_THAT(db_.Column("SELECT IDMAGAZYNU || ' ' || IDTYPU || ' ' || NUMER_STR FROM MAGHEAD ORDER BY ID"),
              ElementsAre("1 5 90001/2024/PZ", "1 0 90003/2024/MM"));
  EXPECT_THAT(db_.Column("SELECT IE.IDOUT FROM MAGDETAIL MD JOIN IMPEKSP IE ON IE.IDLICZ = MD.ID AND IE.IDTABELI = 80 "
                         "ORDER BY IE.IDOUT"),
              ElementsAre("90001_1", "90001_2", "90001_3", "90003_1", "90003_2"));
  const auto rows = CrmRows();

  EXPECT_EQ(Run(), 0) << Output();
  EXPECT_THAT(Texts("error"), IsEmpty());
  statuses = Statuses();
  EXPECT_THAT(statuses, Contains("    rekordów: 5"));  // the CRM's items, examined
  EXPECT_THAT(statuses, Contains(kRemovedNone));
  EXPECT_THAT(statuses, Contains("  Nowych: 0, bez zmian: 2, zaktualizowanych: 0, brak kontrahenta: 0, "
                                 "nieobsługiwany typ: 0"));
  EXPECT_THAT(statuses, Contains("  Nowych: 0, starych: 5, zaktualizowanych: 0, pominięto: 0, brak nagłówka: 1"));
  EXPECT_EQ(CrmRows(), rows);
}

// An item deleted at the source goes from the CRM on the next run; items of
// documents dated before the analysed period and items mapped from another
// source system too are never examined, so they stay.
TEST_F(WarehouseRun, ItemDeletedAtTheSourceIsRemovedOnTheNextRun) {
  Sql(
      fmt::format("INSERT INTO MAGHEAD (ID, IDTYPU, IDMAGAZYNU, DATA) VALUES (801, 5, 1, '{}')\n^\n"
                  "INSERT INTO MAGHEAD (ID, IDTYPU, IDMAGAZYNU, DATA) VALUES (802, 5, 1, '{}')\n^\n"
                  "INSERT INTO MAGDETAIL (ID, IDHEAD, LP) VALUES (811, 801, 1)\n^\n"
                  "INSERT INTO MAGDETAIL (ID, IDHEAD, LP) VALUES (812, 802, 1)\n^\n"
                  "INSERT INTO IMPEKSP (IDTABELI, IDLICZ, IDOUT, IDSYSTEMOUT, IDTABELIOUT, WERSJAZRODLA) "
                  "VALUES (80, 811, '80001_1', 7, 80, 3)\n^\n"
                  "INSERT INTO IMPEKSP (IDTABELI, IDLICZ, IDOUT, IDSYSTEMOUT, IDTABELIOUT, WERSJAZRODLA) "
                  "VALUES (80, 812, '80002_1', 7, 80, 3)\n^\n"
                  "INSERT INTO IMPEKSP (IDTABELI, IDLICZ, IDOUT, IDSYSTEMOUT, IDTABELIOUT, WERSJAZRODLA) "
                  "VALUES (80, 812, '80002_1', 8, 80, 3)",
                  FormatDateTime("yyyy-mm-dd", Today() - 10), FormatDateTime("yyyy-mm-dd", Today() - 1)));
  ConfigureWarehouse();
  EXPECT_EQ(Run(), 0) << Output();
  EXPECT_THAT(Statuses(), Contains(kRemovedNone));
  const auto deleted_id =
      db_.Column("SELECT IDLICZ FROM IMPEKSP WHERE IDTABELI = 80 AND IDOUT = '90001_2' AND IDSYSTEMOUT = 7");
  ASSERT_THAT(deleted_id, SizeIs(1));

  SourceSql("DELETE FROM TRANELEM WHERE E_ID = 90001 AND E_LP = 2;");
  ConfigureWarehouse();
  EXPECT_EQ(Run(), 0) << Output();
  EXPECT_THAT(Texts("error"), IsEmpty());
  const auto statuses = Statuses();
  EXPECT_THAT(statuses, Contains("  Usunięto: 1 pozycji"));
  EXPECT_THAT(statuses, Contains("  Nowych: 0, starych: 4, zaktualizowanych: 0, pominięto: 0, brak nagłówka: 1"));
  bool detail_logged = false;
  for (const auto& name : FileNames(LogDir()))
    if (IsFinalLogName(name))
      for (const auto& line : ReadCrLfLines(LogDir() / name))
        detail_logged |= line == "UMD: ID=" + deleted_id[0] + ", IDOUT=90001_2";
  EXPECT_TRUE(detail_logged);
  EXPECT_THAT(db_.Column("SELECT ID || ' ' || USUNIETY FROM MAGDETAIL WHERE ID IN (811, 812, " + deleted_id[0] +
                         ") ORDER BY ID"),
              UnorderedElementsAre("811 0", "812 0", deleted_id[0] + " 1"));
  EXPECT_THAT(db_.Column("SELECT count(*) FROM MAGDETAIL WHERE USUNIETY = 0"), ElementsAre("6"));
}

TEST_F(WarehouseRun, DocumentsOfAWarehouseTheCrmLacksGoWithoutOne) {
  Sql("UPDATE SLOWNIK SET NAZWA = 'MAGAZYN ZAPASOWY' WHERE IDTYPU = 18");
  ConfigureWarehouse();
  EXPECT_EQ(Run(), 0) << Output();
  EXPECT_THAT(Texts("error"), IsEmpty());
  const auto statuses = Statuses();
  const auto title = std::find(statuses.begin(), statuses.end(), "Import nagłówków dokumentów magazynowych...");
  ASSERT_GE(statuses.end() - title, 3);
  EXPECT_EQ(title[1], "Before: 0 ");
  EXPECT_EQ(title[2], "Brak magazynu dla dokumentów magazynowych");
  // Sent with warehouse -1, which this CRM refuses without a trace.
  EXPECT_THAT(statuses, Contains("  Nowych: 0, bez zmian: 0, zaktualizowanych: 0, brak kontrahenta: 0, "
                                 "nieobsługiwany typ: 0"));
  EXPECT_THAT(statuses, Contains("  Nowych: 0, starych: 0, zaktualizowanych: 0, pominięto: 0, brak nagłówka: 6"));
  EXPECT_THAT(db_.Column("SELECT count(*) FROM MAGHEAD"), ElementsAre("0"));
}

struct StopCase {
  const char* name;
  const char* title;  // the stage's first status line, on which the CRM asks to stop
  int rows;           // what the stage's page reads before it sees the request
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class WarehouseStop : public WarehouseRun, public ::testing::WithParamInterface<StopCase> {};

// A stop request seen at the first row of a page: the stage leaves at once,
// with no further line, no after-hook and nothing written.
TEST_P(WarehouseStop, LeavesTheStageAtTheNextRow) {
  const StopCase& c = GetParam();
  ConfigureWarehouse();
  EXPECT_EQ(Run({"--stop-on-status", c.title}), 1) << Output();
  EXPECT_THAT(Texts("end"), ElementsAre("1"));
  EXPECT_THAT(Texts("error"), IsEmpty());
  const auto statuses = Statuses();
  const auto title = std::find(statuses.begin(), statuses.end(), c.title);
  ASSERT_NE(title, statuses.end());
  const auto snapshot = std::find(title, statuses.end(), "Czas pracy importu: <czas>");
  EXPECT_EQ(std::vector(title + 1, snapshot),
            std::vector<std::string>({"Before: 0 ", "    - otwieranie zapytania", "    <n> ms",
                                      "    - pobieranie danych", "    <n> ms",
                                      "    rekordów: " + std::to_string(c.rows), "    - przetwarzanie danych"}));
  EXPECT_THAT(statuses, Contains("IMPORT PRZERWANY!"));
  EXPECT_THAT(db_.Column("SELECT count(*) FROM MAGDETAIL"), ElementsAre("0"));
}

INSTANTIATE_TEST_SUITE_P(Stages, WarehouseStop,
                         ::testing::Values(StopCase{"Headers", "Import nagłówków dokumentów magazynowych...", 2},
                                           StopCase{"Items", "Import pozycji dokumentów magazynowych...", 6}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// Every kind of data over the generated demo dataset, its documents spread
// over the last month, so that those of its last days lie in the analysed
// period: the run completes, and a second run over the same data adds, changes and
// removes nothing in any phase.
TEST_F(ImportRunTest, EveryPhaseOverTheDemoDatasetThenNothingChanges) {
  dataset::DatasetOptions demo = dataset::PresetOptions("demo");
  demo.reference_date = Today() - 1;
  demo.months = 1;
  UseSourceDataset(demo);
  Configure(false, import_bit::kGoods | import_bit::kContractors | import_bit::kContacts | import_bit::kInvoices |
                       import_bit::kWarehouse | import_bit::kArchiveGoods);
  EXPECT_EQ(Run(), 0) << Output();
  EXPECT_THAT(Texts("error"), IsEmpty());
  EXPECT_THAT(Texts("status"), Contains("Cały import zakończony pomyślnie!"));
  const auto first = Texts("status");

  EXPECT_THAT(first, Contains(testing::ContainsRegex("^  Nowych: [1-9]")));
  // The warehouse phases had documents of every kind to do.
  EXPECT_THAT(db_.Column("SELECT DISTINCT IDTYPU FROM MAGHEAD ORDER BY 1"), ElementsAre("0", "2", "5"));

  EXPECT_EQ(Run(), 0) << Output();
  EXPECT_THAT(Texts("error"), IsEmpty());
  const auto again = Texts("status");
  EXPECT_THAT(again, Contains("Cały import zakończony pomyślnie!"));
  // Every count of added, updated and removed records is 0.
  for (const auto& line : again) {
    EXPECT_THAT(line, Not(testing::ContainsRegex("Nowych: [1-9]"))) << line;
    EXPECT_THAT(line, Not(testing::ContainsRegex("zaktualizowanych: [1-9]"))) << line;
    EXPECT_THAT(line, Not(testing::ContainsRegex("Usunięto: [1-9]"))) << line;
  }
}

}  // namespace
}  // namespace zv::test
