// Whole import runs of the trade documents as the CRM drives them: what the
// CRM holds after a run, what a second run changes, paging over large
// documents, and the removal of invoices deleted or changed at the source.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/datetime.h"
#include "tests/e2e/import_run_fixture.h"
#include "tests/support/analysed_period.h"

namespace zv::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::IsSubsetOf;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;

constexpr std::int32_t kTradeRun = import_bit::kGoods | import_bit::kContractors | import_bit::kInvoices;

// The source's day number of a date.
int Day(int year, int month, int day) { return static_cast<int>(EncodeDate(year, month, day)) + 36161; }

// The generated documents span October 2023 to March 2024; the runs analyse
// January to March.
const int kPeriodStart = Day(2024, 1, 1);

std::set<std::string> AsSet(const std::vector<std::string>& values) { return {values.begin(), values.end()}; }

// The figure after `label` in a line such as "  Nowych: 3, bez zmian: 0".
int Figure(const std::string& line, const std::string& label) {
  const std::size_t at = line.find(label + ": ");
  return at == std::string::npos ? -1 : std::stoi(line.substr(at + label.size() + 2));
}

class InvoicesRun : public ImportRunTest {
 protected:
  InvoicesRun() {
    analysed_period_ = MonthsBackTo(2024, 1);
    Sql("INSERT INTO KONTRAHENT (ID, SKROTNAZWY) VALUES (900, 'DETALICZNY')");
  }

  // The closed sales documents of the analysed period at the source, by id.
  std::set<std::string> SourcePeriodDocuments() {
    return AsSet(
        SourceColumn(fmt::format("SELECT H_ID FROM TRANHEAD WHERE H_TYP IN (1, 2, 26) AND H_OTWARTA = 0"
                                 " AND NOT (H_TYP = 1 AND IFNULL(H_X, '') = '#') AND H_DATA >= {}",
                                 kPeriodStart)));
  }
  // Source keys of the CRM's records of one key-map table code.
  std::set<std::string> CrmKeys(int table) {
    return AsSet(db_.Column(fmt::format("SELECT IDOUT FROM IMPEKSP WHERE IDTABELI = {} AND IDSYSTEMOUT = 7", table)));
  }
  // The stage total that follows a stage's title (the first line of two
  // spaces and "Nowych: " after it).
  std::string Total(const std::string& title) {
    const std::vector<std::string> lines = Texts("status");
    auto line = std::find(lines.begin(), lines.end(), title);
    for (; line != lines.end(); ++line)
      if (line->starts_with("  Nowych: ")) return *line;
    return "";
  }
  std::vector<std::string> RejectionsStartingWith(const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& text : Texts("rejection"))
      if (text.starts_with(prefix)) found.push_back(text);
    return found;
  }
  // Every row of the CRM's sales documents, their items and payments, and their keys.
  std::vector<std::string> CrmDocuments() {
    std::vector<std::string> rows;
    for (const char* table : {"FAKHEAD", "FAKDETAIL", "FAKWPLATY", "IMPEKSP"})
      for (const auto& row : db_.Rows(std::string("SELECT * FROM ") + table + " ORDER BY 1, 2")) {
        std::string text = table;
        for (const std::string& value : row) text += "|" + value;
        rows.push_back(text);
      }
    return rows;
  }
  // A CRM invoice with a key the source never had: of another branch, source
  // system or data version (never removed), or of this importer (removed when
  // its month is compared).
  void AddCrmInvoice(int id, const std::string& date, int branch, int system, int version) {
    Sql(fmt::format(
        "INSERT INTO FAKHEAD (ID, IDODDZIALU, DATADOKUMENTU, NUMER_STR) VALUES ({0}, {1}, '{2}', 'OBCA{0}')\n^\n"
        "INSERT INTO IMPEKSP (IDTABELI, IDLICZ, IDOUT, IDSYSTEMOUT, IDTABELIOUT, WERSJAZRODLA, NUMERDOK)"
        " VALUES (4, {0}, '{0}', {3}, 4, {4}, 'OBCA{0}')",
        id, branch, date, system, version));
  }
  // The CRM invoice the importer wrote for a source document.
  std::string CrmInvoiceOf(const std::string& source_key) {
    return db_
        .Column("SELECT IDLICZ FROM IMPEKSP WHERE IDTABELI = 4 AND IDSYSTEMOUT = 7 AND IDOUT = '" + source_key + "'")
        .at(0);
  }
  void Rerun(bool detailed_log) {
    Sql("DELETE FROM KONFIMPORT");
    Configure(detailed_log, kTradeRun);
    EXPECT_EQ(Run(), 0) << Output();
  }
};

TEST_F(InvoicesRun, FirstRunBringsTheDocumentsOfThePeriodAndASecondChangesNothing) {
  Configure(false, kTradeRun);
  ASSERT_EQ(Run(), 0) << Output();
  EXPECT_THAT(Texts("error"), IsEmpty());

  // Exactly the period's documents, less those the CRM found no contractor for.
  const std::set<std::string> source = SourcePeriodDocuments();
  const std::set<std::string> crm = CrmKeys(4);
  EXPECT_THAT(crm, IsSubsetOf(source));
  const std::string headers = Total("Import nagłówków faktur...");
  EXPECT_EQ(static_cast<int>(crm.size()), Figure(headers, "Nowych")) << headers;
  EXPECT_EQ(crm.size() + RejectionsStartingWith("Brak kontrahenta: ").size(), source.size());
  EXPECT_GT(crm.size(), 50u);

  // Items (lines above 0) and payments (below -100) of those documents only.
  std::set<std::string> items, payments;
  for (const std::string& key : SourceColumn(
           fmt::format("SELECT E_ID || '_' || E_LP FROM TRANELEM WHERE E_LP > 0 AND E_DATA >= {}", kPeriodStart)))
    if (crm.contains(key.substr(0, key.find('_')))) items.insert(key);
  const std::set<std::string> crm_items = CrmKeys(3);
  EXPECT_THAT(crm_items, IsSubsetOf(items));
  EXPECT_EQ(crm_items.size() + RejectionsStartingWith("fak poz BRT: ").size(), items.size());
  EXPECT_EQ(static_cast<int>(crm_items.size()), Figure(Total("Import elementów faktur..."), "Nowych"));
  for (const std::string& key : SourceColumn(
           fmt::format("SELECT E_ID || '/' || E_LP FROM TRANELEM WHERE E_LP < -100 AND E_DATA >= {}", kPeriodStart)))
    if (crm.contains(key.substr(0, key.find('/')))) payments.insert(key);
  EXPECT_EQ(CrmKeys(5), payments);
  EXPECT_EQ(static_cast<int>(payments.size()), Figure(Total("Import zapisów księgowych do faktur..."), "Nowych"));

  const std::vector<std::string> before = CrmDocuments();
  Rerun(false);
  EXPECT_THAT(Texts("error"), IsEmpty());
  EXPECT_EQ(Total("Import nagłówków faktur..."),
            fmt::format("  Nowych: 0, bez zmian: {}, zaktualizowanych: 0, brak kontrahenta: {}, nieobsługiwany typ: 0",
                        crm.size(), source.size() - crm.size()));
  EXPECT_EQ(Total("Import elementów faktur..."),
            fmt::format("  Nowych: 0, zaktualizowanych: 0, starych: {}, brak nagłówka: 0, brak towaru: {}",
                        crm_items.size(), items.size() - crm_items.size()));
  EXPECT_THAT(Total("Import zapisów księgowych do faktur..."),
              StartsWith(fmt::format("  Nowych: 0, zaktualizowanych: 0, starych: {}, ", payments.size())));
  EXPECT_THAT(Texts("status"), Contains("Usunięto: 0"));
  EXPECT_EQ(CrmDocuments(), before);
}

TEST_F(InvoicesRun, ReceiptsWithoutADefaultContractorHaveNoContractor) {
  Sql("DELETE FROM KONTRAHENT WHERE ID = 900");
  Configure(false, kTradeRun);
  ASSERT_EQ(Run(), 0) << Output();
  EXPECT_THAT(Texts("status"), Contains("Brak kontrahenta dla paragonów"));
  const std::set<std::string> receipts = AsSet(SourceColumn(
      fmt::format("SELECT H_ID FROM TRANHEAD WHERE H_TYP = 26 AND H_OTWARTA = 0 AND H_DATA >= {}", kPeriodStart)));
  ASSERT_THAT(receipts, Not(IsEmpty()));
  for (const std::string& key : CrmKeys(4)) EXPECT_FALSE(receipts.contains(key)) << key;
  EXPECT_GE(Figure(Total("Import nagłówków faktur..."), "brak kontrahenta"), static_cast<int>(receipts.size()));
  EXPECT_GE(RejectionsStartingWith("Brak kontrahenta: ").size(), receipts.size());
}

TEST_F(InvoicesRun, ACorrectionNamesTheInvoiceItCorrectsWhenTheRunWroteThatFirst) {
  Configure(false, kTradeRun);
  ASSERT_EQ(Run(), 0) << Output();
  // Corrections whose corrected invoice the run wrote before them (a lower source id).
  const auto rows = db_.Rows(
      "SELECT K.ID, K.IDFAKTURYKOR, F.ID FROM FAKHEAD K"
      " JOIN IMPEKSP KE ON KE.IDLICZ = K.ID AND KE.IDTABELI = 4"
      " JOIN FAKHEAD F ON F.NUMER_STR = K.NUMERSTRKOR"
      " JOIN IMPEKSP FE ON FE.IDLICZ = F.ID AND FE.IDTABELI = 4"
      " WHERE CAST(FE.IDOUT AS INTEGER) < CAST(KE.IDOUT AS INTEGER)");
  ASSERT_THAT(rows, Not(IsEmpty())) << "the dataset has such corrections";
  for (const auto& row : rows) EXPECT_EQ(row[1], row[2]) << "correction " << row[0];
}

// Pages of 10000 items: the first ends inside a document of 3 items, the
// second inside one of 10001, which then fills a page of its own.
TEST_F(InvoicesRun, ItemPagesLoseAndRepeatNothing) {
  std::string documents = "DELETE FROM FAKTELEM; DELETE FROM TRANELEM; DELETE FROM TRANHEAD;\n";
  const std::pair<int, int> kItems[] = {{1, 9999}, {2, 3}, {3, 10001}, {4, 2}};
  for (const auto& [id, count] : kItems) {
    documents += fmt::format(
        "INSERT INTO TRANHEAD (H_ID, H_TYP, H_ROK, H_NUMER, H_SERIA, H_X, H_DATA, H_KON, H_OTWARTA)"
        " VALUES ({0}, 26, 2024, {0}, 'PAR', '', {1}, '', 0);\n"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {2})"
        " INSERT INTO TRANELEM (E_ID, E_LP, E_TYP, E_DATA, E_KOD, E_NAZWA, E_ILE, E_CENAT, E_CENAF, E_PODATEK)"
        " SELECT {0}, i, 26, {1}, (SELECT MIN(M_KOD) FROM MATERIA), 'Pozycja ' || i, 1, 10, 10, '23' FROM n;\n",
        id, Day(2024, 2, 1), count);
  }
  SourceSql(documents);
  Configure(false, import_bit::kInvoices);
  ASSERT_EQ(Run(), 0) << Output();
  EXPECT_THAT(Texts("error"), IsEmpty());

  const std::vector<std::string> status = Texts("status");
  std::vector<std::string> pages;
  auto line = std::find(status.begin(), status.end(), "Import elementów faktur...");
  for (; line != status.end() && !line->starts_with("  Nowych: "); ++line)
    if (line->starts_with("    rekordów: ") || line->starts_with("    Nowych: ")) pages.push_back(*line);
  EXPECT_THAT(
      pages,
      ElementsAre(
          "    rekordów: 10000", "    Nowych: 9999, zaktualizowanych: 0, starych: 0, brak nagłówka: 0, brak towaru: 0",
          "    rekordów: 10000", "    Nowych: 3, zaktualizowanych: 0, starych: 0, brak nagłówka: 0, brak towaru: 0",
          "    rekordów: 10000", "    Nowych: 10000, zaktualizowanych: 0, starych: 0, brak nagłówka: 0, brak towaru: 0",
          "    rekordów: 3", "    Nowych: 3, zaktualizowanych: 0, starych: 0, brak nagłówka: 0, brak towaru: 0"));
  EXPECT_EQ(Total("Import elementów faktur..."),
            "  Nowych: 20005, zaktualizowanych: 0, starych: 0, brak nagłówka: 0, brak towaru: 0");
  EXPECT_THAT(db_.Column("SELECT COUNT(*) || ' ' || COUNT(DISTINCT IDHEAD || '/' || LP) FROM FAKDETAIL"),
              ElementsAre("20005 20005"));
  EXPECT_THAT(db_.Column("SELECT COUNT(DISTINCT IDOUT) FROM IMPEKSP WHERE IDTABELI = 3"), ElementsAre("20005"));
}

TEST_F(InvoicesRun, DocumentsDeletedOrMovedAtTheSourceGoOnTheNextRun) {
  Configure(false, kTradeRun);
  ASSERT_EQ(Run(), 0) << Output();
  const auto february = [&](const std::string& order) {
    return SourceColumn(
               fmt::format("SELECT H_ID FROM TRANHEAD WHERE H_TYP = 1 AND H_OTWARTA = 0 AND IFNULL(H_X, '') = ''"
                           " AND H_DATA BETWEEN {} AND {} ORDER BY H_ID {} LIMIT 1",
                           Day(2024, 2, 1), Day(2024, 2, 29), order))
        .at(0);
  };
  const std::string deleted = february("ASC"), moved = february("DESC");
  ASSERT_NE(deleted, moved);
  ASSERT_THAT((std::set<std::string>{deleted, moved}), IsSubsetOf(CrmKeys(4)));
  SourceSql(
      fmt::format("DELETE FROM TRANELEM WHERE E_ID = {0}; DELETE FROM TRANHEAD WHERE H_ID = {0};"
                  " UPDATE TRANHEAD SET H_DATA = {2} WHERE H_ID = {1}",
                  deleted, moved, Day(2023, 11, 15)));
  AddCrmInvoice(100001, "2024-02-10", 5, 7, 3);   // another branch
  AddCrmInvoice(100002, "2024-02-10", -1, 8, 3);  // another source system
  AddCrmInvoice(100003, "2024-02-10", -1, 7, 2);  // another data version
  const std::string deleted_id = CrmInvoiceOf(deleted), moved_id = CrmInvoiceOf(moved);

  Rerun(true);
  EXPECT_THAT(Texts("error"), IsEmpty());
  EXPECT_THAT(Texts("status"), Contains("Usunięto: 2"));
  // The one run log: the first run kept none.
  ASSERT_THAT(FileNames(LogDir()), SizeIs(1));
  const std::vector<std::string> log = ReadCrLfLines(LogDir() / FileNames(LogDir()).front());
  EXPECT_THAT(log, Contains(StartsWith("DEL:  2024.02/" + deleted_id + "/")));
  EXPECT_THAT(log, Contains(StartsWith("DEL:  2024.02/" + moved_id + "/")));
  const std::set<std::string> left = AsSet(db_.Column("SELECT ID FROM FAKHEAD"));
  EXPECT_FALSE(left.contains(deleted_id));
  EXPECT_FALSE(left.contains(moved_id));
  EXPECT_THAT((std::set<std::string>{"100001", "100002", "100003"}), IsSubsetOf(left));
}

// A February document whose key does not fit its column breaks the source's
// answer for February off; January is compared and cleaned as usual.
TEST_F(InvoicesRun, ASourceErrorInOneMonthIsReportedWithItAndRemovesNothingOfIt) {
  SourceSql(fmt::format("INSERT INTO TRANHEAD (H_ID, H_TYP, H_DATA, H_OTWARTA) VALUES (3000000000, 26, {}, 1)",
                        Day(2024, 2, 20)));
  AddCrmInvoice(100001, "2024-01-10", -1, 7, 3);
  AddCrmInvoice(100002, "2024-02-10", -1, 7, 3);
  Configure(true, kTradeRun);
  EXPECT_EQ(Run(), 1) << Output();
  const std::vector<std::string> errors = Texts("error");
  ASSERT_THAT(errors, SizeIs(1));
  EXPECT_THAT(errors[0], StartsWith("Wyjątek(1) 2024.02 : 8115 - "));
  EXPECT_THAT(errors[0], HasSubstr("Arithmetic overflow"));
  const std::set<std::string> left = AsSet(db_.Column("SELECT ID FROM FAKHEAD"));
  EXPECT_FALSE(left.contains("100001"));
  EXPECT_TRUE(left.contains("100002"));
  EXPECT_THAT(Texts("end"), ElementsAre("1"));
}

// The stop request arrives while the CRM hears the first rejected receipt:
// the stage stops at a row boundary, keeps what it wrote and prints no total.
// The line comes with the answers of the calls pending before it, so the
// stop may come some rows later than with one call per row.
TEST_F(InvoicesRun, AStopBetweenRowsKeepsTheWrittenHeadersAndLeavesNoTotal) {
  Sql("DELETE FROM KONTRAHENT WHERE ID = 900");
  // The period opens with 20 invoices of a known contractor.
  SourceSql(
      fmt::format("UPDATE TRANHEAD SET H_TYP = 1, H_X = '', H_OTWARTA = 0, H_KON = (SELECT MIN(K_KOD) FROM KONTRAH)"
                  " WHERE H_ID IN (SELECT H_ID FROM TRANHEAD WHERE H_DATA >= {} ORDER BY H_ID LIMIT 20)",
                  kPeriodStart));
  Configure(true, import_bit::kContractors | import_bit::kInvoices);
  EXPECT_EQ(Run({"--stop-on-rejection", "Brak kontrahenta: "}), 1) << Output();
  EXPECT_THAT(Texts("end"), ElementsAre("1"));
  EXPECT_THAT(RejectionsStartingWith("Brak kontrahenta: "), Not(IsEmpty()));
  EXPECT_EQ(Total("Import nagłówków faktur..."), "");
  std::set<std::string> added;
  for (const auto& line : ReadCrLfLines(LogDir() / "FPPCS_PRACUJE.log"))
    if (line.starts_with("FH DOD ")) added.insert(line.substr(7, line.find(' ', 7) - 7));
  EXPECT_THAT(added, Not(IsEmpty()));
  EXPECT_EQ(AsSet(db_.Column("SELECT NUMER_STR FROM FAKHEAD")), added);
  EXPECT_LT(added.size(), SourcePeriodDocuments().size() - 1);
}

}  // namespace
}  // namespace zv::test
