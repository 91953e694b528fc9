// The archiving of CRM goods whose source product is gone, run by the real
// import thread against a CRM database and the SQL Server stand-in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/control_messages.h"
#include "source/sql_text.h"
#include "tests/support/stage_run.h"

namespace zv {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

constexpr int kPhaseGoods = 502;
constexpr char kRemovedPrefix[] = "    Usuwam: ";
constexpr char kArchivedIds[] = "SELECT ID FROM TOWARY WHERE ARC = 1 ORDER BY ID";

std::string Literal(std::string_view text) { return QuoteText(text, '\''); }

// One key-map row of a product; by default one the goods phase of this
// importer wrote (source system 7, data version 3, table code 42).
struct KeyRow {
  std::string idout;
  int system = 7;
  int version = 3;
  int table = 42;
};

struct Product {
  int id;
  std::vector<KeyRow> keys;
  int arc = 0;
  int usuniety = 0;
};

// MATERIA rows with these codes.
std::string SourceGoods(const std::vector<std::string>& codes) {
  std::string sql;
  for (const auto& code : codes) sql += "INSERT INTO MATERIA (M_KOD) VALUES (" + Literal(code) + ");\n";
  return sql;
}

// The products and their key-map rows, as a script for the CRM database.
std::string CrmProducts(const std::vector<Product>& products) {
  std::string script;
  for (const Product& p : products) {
    script += fmt::format("INSERT INTO TOWARY (ID, SKROTNAZWY, ARC, USUNIETY) VALUES ({0}, 'T{0}', {1}, {2})\n^\n",
                          p.id, p.arc, p.usuniety);
    for (const KeyRow& k : p.keys)
      script += fmt::format(
          "INSERT INTO IMPEKSP (IDTABELI, IDLICZ, IDOUT, IDSYSTEMOUT, IDTABELIOUT, WERSJAZRODLA)"
          " VALUES ({0}, {1}, {2}, {3}, {0}, {4})\n^\n",
          k.table, p.id, Literal(k.idout), k.system, k.version);
  }
  return script;
}

std::vector<std::string> Texts(const std::vector<int>& ids) {
  std::vector<std::string> texts;
  for (int id : ids) texts.push_back(std::to_string(id));
  return texts;
}

// The ids of the detail lines "    Usuwam: <id>", in order.
std::vector<std::string> RemovedIds(const std::vector<std::string>& log_lines) {
  std::vector<std::string> ids;
  for (const auto& line : log_lines)
    if (line.starts_with(kRemovedPrefix)) ids.push_back(line.substr(std::string_view(kRemovedPrefix).size()));
  return ids;
}

// A run of the archiving alone, with detailed logging.
void ConfigureArchiving(test::StageRun& run) {
  run.Options().ArchiwizujTowary = true;
  run.Options().LogSzczegolowy = true;
}

struct ArchiveCase {
  std::string name;
  std::vector<std::string> source_codes;
  std::vector<Product> products;
  int listed;                 // key-map rows the CRM side lists ("    rekordów: ")
  std::vector<int> archived;  // ids with ARC = 1 after the run
  std::vector<int> removed;   // ids of the "Usuwam" lines, in order
  int data_version = 3;       // WersjaZrodla of the configuration
};

void PrintTo(const ArchiveCase& c, std::ostream* os) { *os << c.name; }

class ArchiveGoods : public ::testing::TestWithParam<ArchiveCase> {};

TEST_P(ArchiveGoods, ArchivesTheProductsWhoseSourceCodesAreAllGone) {
  const ArchiveCase& c = GetParam();
  test::StageRun run(SourceGoods(c.source_codes));
  if (!c.products.empty()) run.CrmSql(CrmProducts(c.products));
  ConfigureArchiving(run);
  run.Options().WersjaZrodla = c.data_version;
  run.Run();

  EXPECT_THAT(run.Errors(), IsEmpty());
  EXPECT_EQ(run.EndReport(), 0);
  EXPECT_THAT(run.PhaseCodes(), ElementsAre(kPhaseGoods, 0));
  // Read through another connection: the archiving is committed.
  EXPECT_THAT(run.Column(kArchivedIds), ElementsAreArray(Texts(c.archived)));
  EXPECT_THAT(RemovedIds(run.LogLines()), ElementsAreArray(Texts(c.removed)));
  const auto phase = test::FirstPhaseLines(run.StatusLines());
  EXPECT_THAT(phase, Contains("    rekordów: " + std::to_string(c.listed)));
  ASSERT_FALSE(phase.empty());
  EXPECT_EQ(phase.back(), "  Usunięto: " + std::to_string(c.removed.size()) + " towarów");
}

const ArchiveCase kCases[] = {
    {"SourceCodeGone", {"A", "C"}, {{1, {{"A"}}}, {2, {{"B"}}}, {3, {{"C"}}}}, 3, {2}, {2}},
    {"CodeDiffersOnlyInLetterCase", {"AB", "żółw-Ę"}, {{1, {{"ab"}}}, {2, {{"ŻÓŁW-ę"}}}, {3, {{"ĄB"}}}}, 3, {3}, {3}},
    // Only products mapped from this source system and data version alone are listed.
    {"AnotherSourceSystemOrDataVersion",
     {"KEEP"},
     {{1, {{"GONE1"}, {"X1", 8}}},
      {2, {{"GONE2"}, {"X2", 7, 4}}},
      {3, {{"GONE3", 8}}},
      {4, {{"GONE4", 7, 4}}},
      // A key-map row of another kind of record does not count.
      {5, {{"GONE5"}, {"K5", 8, 3, 25}}}},
     1,
     {5},
     {5}},
    {"DataVersionOfTheConfiguration",
     {"KEEP"},
     {{1, {{"GONE1", 7, 4}}}, {2, {{"GONE2"}}}, {3, {{"KEEP", 7, 4}}}},
     2,
     {1},
     {1},
     4},
    {"ArchivedOrDeletedNotListed",
     {"KEEP"},
     {{1, {{"GONE1"}}, 2}, {2, {{"GONE2"}}, 0, 1}, {3, {{"GONE3"}}}},
     1,
     {3},
     {3}},
    // A product stays while one of its codes exists; one whose codes are all
    // gone is archived (and counted and logged) once per code.
    {"SeveralCodes", {"Y2"}, {{1, {{"X1"}, {"X2"}}}, {2, {{"Y1"}, {"Y2"}}}}, 4, {1}, {1, 1}},
    // In the order of their source codes.
    {"EmptySourceTable", {}, {{1, {{"ZZ"}}}, {2, {{"AA"}}}, {3, {{"MM"}}}}, 3, {1, 2, 3}, {2, 3, 1}},
    {"EmptyCrmSide", {"A", "B"}, {}, 0, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ArchiveGoods, ::testing::ValuesIn(kCases),
                         [](const auto& test_case) { return test_case.param.name; });

class ArchiveGoodsRun : public ::testing::Test {
 protected:
  // Source codes A, C and D; products 1 (A), 2 (B), 3 (C): product 2 is archived.
  ArchiveGoodsRun() : run_(SourceGoods({"A", "C", "D"})) {
    run_.CrmSql(CrmProducts({{1, {{"A"}}}, {2, {{"B"}}}, {3, {{"C"}}}}));
    ConfigureArchiving(run_);
  }

  std::vector<std::int64_t> ProgressRanges() {
    std::vector<std::int64_t> ranges;
    for (const auto& m : run_.Messages())
      if (m.id == msg::kProgress && m.wparam == msg::kProgressRange) ranges.push_back(m.lparam);
    return ranges;
  }

  test::StageRun run_;
};

const std::vector<std::string> kPhaseLines = {
    "Analiza usuniętych towarów ...",
    "  Pobieranie towarów FPP ...",
    "    - otwieranie zapytania",
    "    <n> ms",
    "    - pobieranie danych",
    "    <n> ms",
    "    rekordów: 3",
    "    - przetwarzanie danych",
    "  Sortowanie wyników",
    "  <n> ms",
    "  Pobieranie towarów Telva ...",
    "    - otwieranie zapytania",
    "    <n> ms",
    "    - pobieranie danych",
    "    <n> ms",
    "    rekordów: 3",
    "  Przetwarzanie danych ...",
    "  Sortowanie wyników",
    "  <n> ms",
    "  Budowanie listy wspólnych towarów",
    "  <n> ms",
    "  Sortowanie wyników",
    "  <n> ms",
    "  Budowanie listy towarów do usunięcia",
    "  <n> ms",
    "  Usunięto: 1 towarów",
};

TEST_F(ArchiveGoodsRun, StatusLinesInOrder) {
  run_.Run();
  EXPECT_THAT(test::MaskedElapsed(test::FirstPhaseLines(run_.StatusLines())), ElementsAreArray(kPhaseLines));
  // The run log has the same lines, and the detail line where the product was archived.
  std::vector<std::string> logged = kPhaseLines;
  logged.insert(std::find(logged.begin(), logged.end(), "  Budowanie listy towarów do usunięcia") + 1, "    Usuwam: 2");
  EXPECT_THAT(test::MaskedElapsed(test::FirstPhaseLines(run_.LogLines())), ElementsAreArray(logged));
  // The opening of the source query, its rows, the rows of the CRM side.
  EXPECT_THAT(ProgressRanges(), ElementsAre(1, 3, 3));
}

TEST_F(ArchiveGoodsRun, ShortLogHasNoDetailLines) {
  run_.Options().LogSzczegolowy = false;
  run_.Run();
  EXPECT_THAT(RemovedIds(run_.LogLines()), IsEmpty());
  EXPECT_THAT(run_.Column(kArchivedIds), ElementsAre("2"));
}

// The stage commits its archiving itself: the after-hook of the run, the only
// later user of the main transaction, fails here before it could commit.
TEST_F(ArchiveGoodsRun, ArchivingIsCommittedAtTheStageEnd) {
  run_.CrmSql("INSERT INTO TEST_HOOKS (NAME, OMESSAGE, RAISE_ERROR) VALUES ('SP_ON_AFTER_I', 'Błąd haka', 1)");
  run_.Run();
  ASSERT_THAT(run_.Errors(), ElementsAre(StartsWith("Podczas pracy wystąpił wyjątek: ")));
  EXPECT_THAT(run_.Column(kArchivedIds), ElementsAre("2"));
}

// A run that a stage error ended: the stage's lines stop at the failure, the
// run is reported interrupted, and nothing is archived.
void ExpectEndedByStageError(test::StageRun& run) {
  EXPECT_EQ(run.EndReport(), 1);
  EXPECT_THAT(run.PhaseCodes(), ElementsAre(kPhaseGoods, 0));
  const auto lines = run.StatusLines();
  EXPECT_THAT(lines, Contains("IMPORT PRZERWANY!"));
  EXPECT_THAT(lines, Not(Contains("Cały import zakończony pomyślnie!")));
  EXPECT_THAT(lines, Not(Contains(StartsWith("  Usunięto: "))));
  EXPECT_THAT(run.Column(kArchivedIds), IsEmpty());
}

// A product whose USUNIETY cannot be read as a number breaks the CRM side's query.
TEST_F(ArchiveGoodsRun, CrmSideErrorIsExceptionOne) {
  run_.CrmSql(
      "ALTER TABLE TOWARY ALTER COLUMN USUNIETY TYPE VARCHAR(10)\n^\n"
      "INSERT INTO TOWARY (ID, SKROTNAZWY, USUNIETY) VALUES (4, 'T4', 'x')\n^\n"
      "INSERT INTO IMPEKSP (IDTABELI, IDLICZ, IDOUT, IDSYSTEMOUT, IDTABELIOUT, WERSJAZRODLA)"
      " VALUES (42, 4, 'GONE4', 7, 42, 3)");
  run_.Run();
  // isc_convert_error
  EXPECT_THAT(run_.Errors(), ElementsAre(AllOf(StartsWith("Wyjątek(1): 335544334 - "), HasSubstr("\"x\""))));
  ExpectEndedByStageError(run_);
  EXPECT_THAT(test::FirstPhaseLines(run_.StatusLines()), Contains("  Pobieranie towarów Telva ..."));
}

TEST(ArchiveGoodsSourceError, MissingSourceTableIsExceptionTwo) {
  test::StageRun run("DROP TABLE MATERIA;");
  run.CrmSql(CrmProducts({{1, {{"A"}}}}));
  ConfigureArchiving(run);
  run.Run();
  // SQL Server's "Invalid object name".
  EXPECT_THAT(run.Errors(), ElementsAre(AllOf(StartsWith("Wyjątek(2): 208 - "), HasSubstr("MATERIA"))));
  ExpectEndedByStageError(run);
  EXPECT_THAT(test::FirstPhaseLines(run.StatusLines()), Not(Contains("  Pobieranie towarów Telva ...")));
}

// An archiving call that fails undoes the calls made before it in the stage.
TEST_F(ArchiveGoodsRun, ArchivingErrorIsExceptionTwoAndUndoesTheStage) {
  run_.SourceSql("DELETE FROM MATERIA WHERE M_KOD = 'A';");
  run_.CrmSql(
      "CREATE EXCEPTION E_TEST_ARCHIWUM 'Nie wolno archiwizować'\n^\n"
      "ALTER PROCEDURE SP_ARCHIWUM_TOWAR (ID INTEGER) AS\n"
      "BEGIN\n"
      "  UPDATE TOWARY SET ARC = 1 WHERE ID = :ID;\n"
      "  IF (ID = 2) THEN EXCEPTION E_TEST_ARCHIWUM;\n"
      "END");
  run_.Run();
  // isc_except: product 1 (code A) was archived before product 2 (code B) failed.
  EXPECT_THAT(run_.Errors(),
              ElementsAre(AllOf(StartsWith("Wyjątek(2): 335544517 - "), HasSubstr("Nie wolno archiwizować"))));
  EXPECT_THAT(RemovedIds(run_.LogLines()), ElementsAre("1"));
  ExpectEndedByStageError(run_);
}

}  // namespace
}  // namespace zv
