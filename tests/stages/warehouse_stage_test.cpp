// The warehouse phases of a run (the removal of items deleted at the source,
// the headers, the items), run by the real import thread against a CRM
// database and the SQL Server stand-in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/datetime.h"
#include "platform/formatting.h"
#include "source/sql_text.h"
#include "tests/support/stage_run.h"
#include "tools/fppcs-dataset/dataset_generator.h"

namespace zv {
namespace {

using ::testing::_;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;

constexpr int kRemovalCode = 533, kHeadersCode = 532, kItemsCode = 533;
constexpr int kAnalysedDays = -30;  // OKRESANALIZY: the period starts 30 days ago

std::string Literal(std::string_view text) { return QuoteText(text, '\''); }

int DayNumber(int days_ago) { return dataset::FppDayNumber(Today() - days_ago); }

// A TRANHEAD row of a warehouse document.
struct SourceDoc {
  int id;
  int type = 5;
  int number = 1;
  std::string series = "PZ";
  int year = 2024;
  int days_ago = 1;
  std::string kon{};
  double total = 0;
  double vat = 0;
  std::string opis{};
  int open = 0;
};

// A TRANELEM row of a warehouse item.
struct SourceItem {
  int doc;
  int lp;
  std::string kod = "T1";
  double ile = 1;
  double cenat = 10;
  double cenaf = 10;
  std::string podatek = "23";
  std::string jm = "szt";
  std::string cecha{};
  int days_ago = 1;
  int type = 5;
};

std::string SourceSql(const std::vector<SourceDoc>& docs, const std::vector<SourceItem>& items,
                      const std::vector<std::string>& goods = {"T1"}) {
  std::string sql;
  for (const auto& code : goods)
    sql += "INSERT INTO MATERIA (M_KOD, M_NAZWA) VALUES (" + Literal(code) + ", 'Towar');\n";
  for (const SourceDoc& d : docs)
    sql += fmt::format(
        "INSERT INTO TRANHEAD (H_ID, H_TYP, H_ROK, H_NUMER, H_SERIA, H_X, H_DATA, H_KON, H_TOTAL, H_VAT, H_OPIS, "
        "H_OTWARTA) VALUES ({}, {}, {}, {}, {}, '', {}, {}, {}, {}, {}, {});\n",
        d.id, d.type, d.year, d.number, Literal(d.series), DayNumber(d.days_ago), Literal(d.kon), d.total, d.vat,
        Literal(d.opis), d.open);
  for (const SourceItem& i : items)
    sql += fmt::format(
        "INSERT INTO TRANELEM (E_ID, E_LP, E_DATA, E_TYP, E_KOD, E_ILE, E_JM, E_CENAT, E_CENAF, E_PODATEK, E_CECHA) "
        "VALUES ({}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {});\n",
        i.doc, i.lp, DayNumber(i.days_ago), i.type, Literal(i.kod), i.ile, Literal(i.jm), i.cenat, i.cenaf,
        Literal(i.podatek), Literal(i.cecha));
  return sql;
}

// A run of the warehouse phases alone.
void ConfigureWarehouse(test::StageRun& run, bool detailed = true) {
  run.Options().ImportDokMagazynowych = true;
  run.Options().LogSzczegolowy = detailed;
  run.Options().OkresAnalizy = kAnalysedDays;
}

// The status lines of the n-th phase of a run (0 the first), without its
// speed lines, whose figures depend on the machine, and with every elapsed
// time masked.
std::vector<std::string> PhaseLines(const std::vector<std::string>& status_lines, int n) {
  static const std::regex kRate(R"( +\d+ dokumentów/s)");
  auto line =
      std::find_if(status_lines.begin(), status_lines.end(), [](const auto& l) { return l.starts_with("Before: "); });
  if (line != status_lines.end()) ++line;
  std::vector<std::string> phase;
  for (int phases = 0; line != status_lines.end() && phases <= n; ++line) {
    if (line->starts_with("Czas pracy importu: ")) {
      ++phases;
      ++line;  // the empty line after the snapshot
      if (line == status_lines.end()) break;
      continue;
    }
    if (phases == n && !std::regex_match(*line, kRate)) phase.push_back(*line);
  }
  return test::MaskedElapsed(phase);
}

// The run-log lines that begin with one of the prefixes.
std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines,
                                           const std::vector<std::string>& prefixes) {
  std::vector<std::string> found;
  for (const auto& line : lines)
    if (std::any_of(prefixes.begin(), prefixes.end(), [&](const auto& p) { return line.starts_with(p); }))
      found.push_back(line);
  return found;
}

// Every row of a query on the CRM database, its fields as texts joined by
// blanks (numbers as the program shows them: "12,5").
std::vector<std::string> Rows(const test::StageRun& run, const std::string& sql) {
  std::vector<std::string> rows;
  for (const auto& fields : run.Crm().Rows(sql)) {
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i) row += (i ? " " : "") + fields[i];
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> OpenTimedLines(int rows) {
  return {"    - otwieranie zapytania",
          "    <n> ms",
          "    - pobieranie danych",
          "    <n> ms",
          "    rekordów: " + std::to_string(rows),
          "    - przetwarzanie danych"};
}

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> lines;
  for (const auto& part : parts) lines.insert(lines.end(), part.begin(), part.end());
  return lines;
}

std::vector<std::string> RemovalLines(int source_items, int mapped, int removed) {
  return Joined(
      {{"Analiza usuniętych pozycji dokumentów magazynowych ...", "  Pobieranie pozycji FPP ..."},
       OpenTimedLines(source_items),
       {"  Pobieranie pozycji Telva ...", "    - otwieranie zapytania", "    <n> ms", "    - pobieranie danych",
        "    <n> ms", "    rekordów: " + std::to_string(mapped), "  Przetwarzanie danych ...", "  Usuwanie pozycji ...",
        "  <n> ms", "  Usunięto: " + std::to_string(removed) + " pozycji"}});
}

std::string HeaderCounts(int added, int unchanged, int updated, int taken_over) {
  return fmt::format("Nowych: {}, bez zmian: {}, zaktualizowanych: {}, brak kontrahenta: 0, nieobsługiwany typ: {}",
                     added, unchanged, updated, taken_over);
}

std::string ItemCounts(int added, int unchanged, int updated, int skipped, int no_header) {
  return fmt::format("Nowych: {}, starych: {}, zaktualizowanych: {}, pominięto: {}, brak nagłówka: {}", added,
                     unchanged, updated, skipped, no_header);
}

// Three documents of the three kinds and one still open (so never read),
// whose item therefore has no header in the run.
const std::vector<SourceDoc> kDocs = {
    {.id = 101, .type = 5, .number = 7, .series = "pz", .kon = "K1 ", .total = 123.45, .vat = 28.39, .opis = "Dostawa"},
    {.id = 102, .type = 6, .number = 8, .series = "WZ", .open = 1},
    {.id = 103, .type = 6, .number = 9, .series = "WZ", .days_ago = 2},
    {.id = 104, .type = 12, .number = 3, .series = "MM"},
};
const std::vector<SourceItem> kItems = {
    {.doc = 101, .lp = 1, .ile = 3, .cenat = 12, .cenaf = 10, .podatek = "23", .jm = "kg ", .cecha = " Partia A "},
    {.doc = 101, .lp = 2, .podatek = "zw"},
    {.doc = 102, .lp = 1},
    {.doc = 103, .lp = 1, .type = 6},
    {.doc = 104, .lp = 1, .type = 12},
};

TEST(WarehousePhases, FirstRunAddsEveryDocumentAndItemThenASecondChangesNothing) {
  test::StageRun run(SourceSql(kDocs, kItems));
  ConfigureWarehouse(run);
  run.Run();

  EXPECT_THAT(run.Errors(), IsEmpty());
  EXPECT_EQ(run.EndReport(), 0);
  EXPECT_THAT(run.PhaseCodes(), ElementsAre(kRemovalCode, kHeadersCode, kItemsCode, 0));
  const auto status = run.StatusLines();
  EXPECT_THAT(PhaseLines(status, 0), ElementsAreArray(RemovalLines(5, 0, 0)));
  EXPECT_THAT(PhaseLines(status, 1),
              ElementsAreArray(
                  Joined({{"Import nagłówków dokumentów magazynowych...", "Before: 0 "},
                          OpenTimedLines(3),
                          {"    " + HeaderCounts(3, 0, 0, 0), "After: 0 ", "  " + HeaderCounts(3, 0, 0, 0), " "}})));
  EXPECT_THAT(PhaseLines(status, 2),
              ElementsAreArray(
                  Joined({{"Import pozycji dokumentów magazynowych...", "Before: 0 "},
                          OpenTimedLines(5),
                          {"    " + ItemCounts(4, 0, 0, 0, 1), "After: 0 ", "  " + ItemCounts(4, 0, 0, 0, 1), " "}})));

  // Kinds 5, 2 and 0, all booked to the default warehouse (id 1).
  EXPECT_THAT(Rows(run,
                   "SELECT IDTYPU, IDMAGAZYNU, NUMER_STR, SUFIX, NUMER, NETTO, VAT, DOKUMENTMOPIS, "
                   "IDKONTRAHENTA, DATA FROM MAGHEAD ORDER BY ID"),
              ElementsAre("5 1 7/2024/PZ pz 7 123,45 28,39 Dostawa  " + fmt_settings::DateToStr(Today() - 1),
                          "2 1 9/2024/WZ WZ 9 0 0   " + fmt_settings::DateToStr(Today() - 2),
                          "0 1 3/2024/MM MM 3 0 0   " + fmt_settings::DateToStr(Today() - 1)));
  EXPECT_THAT(run.Column("SELECT IE.IDOUT FROM IMPEKSP IE WHERE IE.IDTABELI = 79 ORDER BY IE.IDLICZ"),
              ElementsAre("101", "103", "104"));
  // The item values as sent: net = price after discount × quantity, the
  // discount per unit, VAT only for a rate that is a number above 2.
  EXPECT_THAT(Rows(run,
                   "SELECT IE.IDOUT, MD.LP, MD.JM, MD.ILOSC, MD.CENANETTO, MD.WARTOSCNETTO, MD.WARTOSCRABAT, "
                   "MD.WARTOSCVAT, '[' || MD.UWAGI || ']', MD.IDTOWARU - T.ID FROM MAGDETAIL MD "
                   "JOIN IMPEKSP IE ON IE.IDLICZ = MD.ID AND IE.IDTABELI = 80 "
                   "JOIN TOWARY T ON T.SKROTNAZWY = 'T1' ORDER BY IE.IDOUT"),
              ElementsAre("101_1 1 KG 3 12 30 2 6,9 [Partia A] 0", "101_2 2 SZT 1 10 10 0 0 [] 0",
                          "103_1 1 SZT 1 10 10 0 2,3 [] 0", "104_1 1 SZT 1 10 10 0 2,3 [] 0"));

  // Detail lines: the header's contractor code, date and amounts; the item's
  // empty document number column.
  const std::string date = fmt_settings::DateToStr(Today() - 1);
  const auto ids = run.Column("SELECT ID FROM MAGHEAD ORDER BY ID");
  const auto item_ids = run.Column("SELECT MD.ID FROM MAGDETAIL MD ORDER BY MD.ID");
  ASSERT_THAT(ids, SizeIs(3));
  ASSERT_THAT(item_ids, SizeIs(4));
  EXPECT_THAT(
      LinesStartingWith(run.LogLines(), {"Akcja ", "MH ", "DOD ", "STA ", "AKT ", "POM "}),
      ElementsAre("Akcja NUMERDOKZEW Id IdDokumentuMZew IdKontrahentZew DataDokumentu Netto Vat",
                  "MH DOD 7/2024/PZ " + ids[0] + " 101 K1 " + date + " 123,45 28,39",
                  "MH DOD 9/2024/WZ " + ids[1] + " 103  " + fmt_settings::DateToStr(Today() - 2) + " 0 0",
                  "MH DOD 3/2024/MM " + ids[2] + " 104  " + date + " 0 0", "Akcja lNumerDok Lp Id IdMagDetailZew)",
                  "DOD  1 " + item_ids[0] + " 101_1", "DOD  2 " + item_ids[1] + " 101_2",
                  "DOD  1 " + item_ids[2] + " 103_1", "DOD  1 " + item_ids[3] + " 104_1"));

  const auto rows = [&] {
    return Rows(run,
                "SELECT MH.*, MD.*, IE.* FROM MAGHEAD MH JOIN MAGDETAIL MD ON MD.IDHEAD = MH.ID "
                "JOIN IMPEKSP IE ON IE.IDLICZ = MD.ID AND IE.IDTABELI = 80 ORDER BY MD.ID");
  };
  const auto before = rows();
  run.Run();
  EXPECT_THAT(run.Errors(), IsEmpty());
  const auto again = run.StatusLines();
  EXPECT_THAT(PhaseLines(again, 0), ElementsAreArray(RemovalLines(5, 4, 0)));
  EXPECT_THAT(PhaseLines(again, 1), Contains("  " + HeaderCounts(0, 3, 0, 0)));
  EXPECT_THAT(PhaseLines(again, 2), Contains("  " + ItemCounts(0, 4, 0, 0, 1)));
  EXPECT_EQ(rows(), before);
  EXPECT_THAT(LinesStartingWith(run.LogLines(), {"MH STA ", "STA "}), SizeIs(7));
}

// A document goes to the warehouse the configuration names, found by its
// name upper-cased; without one, documents go with warehouse -1 (which the
// CRM refuses) and their items have no header.
struct WarehouseNameCase {
  std::string name;
  std::string magazyn_def;
  std::string crm_warehouse;  // a further warehouse of the CRM, empty for none
  bool found;
};

void PrintTo(const WarehouseNameCase& c, std::ostream* os) { *os << c.name; }

class DefaultWarehouse : public ::testing::TestWithParam<WarehouseNameCase> {};

TEST_P(DefaultWarehouse, IsFoundByItsNameUpperCased) {
  const WarehouseNameCase& c = GetParam();
  test::StageRun run(SourceSql({{.id = 1}}, {{.doc = 1, .lp = 1}}));
  if (!c.crm_warehouse.empty())
    run.CrmSql("INSERT INTO SLOWNIK (ID, IDTYPU, NAZWA) VALUES (7, 18, " + Literal(c.crm_warehouse) + ")");
  ConfigureWarehouse(run, false);
  run.Options().MagazynDef = c.magazyn_def;
  run.Run();

  EXPECT_THAT(run.Errors(), IsEmpty());
  EXPECT_EQ(run.EndReport(), 0);
  const auto headers = PhaseLines(run.StatusLines(), 1);
  const auto items = PhaseLines(run.StatusLines(), 2);
  if (c.found) {
    EXPECT_THAT(headers, Not(Contains("Brak magazynu dla dokumentów magazynowych")));
    EXPECT_THAT(headers, Contains("  " + HeaderCounts(1, 0, 0, 0)));
    EXPECT_THAT(items, Contains("  " + ItemCounts(1, 0, 0, 0, 0)));
    EXPECT_THAT(run.Column("SELECT IDMAGAZYNU FROM MAGHEAD"), ElementsAre(c.crm_warehouse.empty() ? "1" : "7"));
  } else {
    EXPECT_THAT(headers,
                ElementsAre("Import nagłówków dokumentów magazynowych...", "Before: 0 ",
                            "Brak magazynu dla dokumentów magazynowych", _, _, _, _, _, _,
                            "    " + HeaderCounts(0, 0, 0, 0), "After: 0 ", "  " + HeaderCounts(0, 0, 0, 0), " "));
    EXPECT_THAT(items, Contains("  " + ItemCounts(0, 0, 0, 0, 1)));
    EXPECT_THAT(run.Column("SELECT ID FROM MAGHEAD"), IsEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(Names, DefaultWarehouse,
                         ::testing::Values(WarehouseNameCase{"AsConfigured", "MAGAZYN GŁÓWNY", "", true},
                                           WarehouseNameCase{"InLowerCase", "magazyn główny", "", true},
                                           WarehouseNameCase{"WithAnApostrophe", "Magazyn O'Hary", "MAGAZYN O'HARY",
                                                             true},
                                           WarehouseNameCase{"ApostropheNamesNoOther", "x' OR NAZWA <> '", "", false},
                                           WarehouseNameCase{"Missing", "MAGAZYN ZAPASOWY", "", false}),
                         [](const auto& test_case) { return test_case.param.name; });

// ---- The removal of items deleted at the source -----------------------------

// A CRM warehouse item with its document and its key-map rows.
struct CrmItem {
  int id;
  std::string key;            // IDOUT of its key-map row of this importer
  int document_days_ago = 1;  // the document's date
  int usuniety = 0;
  int head_usuniety = 0;
  int other_system = 0;   // another key-map row of this system number, 0 for none
  int other_version = 0;  // another key-map row of this data version (system 7), 0 for none
  int version = 3;        // the data version of its own key-map row
};

std::string CrmItemsSql(const std::vector<CrmItem>& items) {
  std::string sql;
  const auto key_row = [](int id, const std::string& key, int system, int version) {
    return fmt::format(
        "INSERT INTO IMPEKSP (IDTABELI, IDLICZ, IDOUT, IDSYSTEMOUT, IDTABELIOUT, WERSJAZRODLA) VALUES (80, {}, {}, {}, "
        "80, {})\n^\n",
        id, Literal(key), system, version);
  };
  for (const CrmItem& i : items) {
    sql += fmt::format("INSERT INTO MAGHEAD (ID, IDTYPU, IDMAGAZYNU, DATA, USUNIETY) VALUES ({0}, 5, 1, {1}, {2})\n^\n",
                       i.id, Literal(FormatDateTime("yyyy-mm-dd", Today() - i.document_days_ago)), i.head_usuniety);
    sql += fmt::format("INSERT INTO MAGDETAIL (ID, IDHEAD, LP, USUNIETY) VALUES ({0}, {0}, 1, {1})\n^\n", i.id,
                       i.usuniety);
    sql += key_row(i.id, i.key, 7, i.version);
    if (i.other_system) sql += key_row(i.id, i.key, i.other_system, 3);
    if (i.other_version) sql += key_row(i.id, i.key, 7, i.other_version);
  }
  return sql;
}

struct RemovalCase {
  std::string name;
  std::vector<SourceItem> source;
  std::vector<CrmItem> crm;
  int read;                          // source items of the period read
  int listed;                        // CRM items examined ("    rekordów: ")
  std::vector<std::string> removed;  // "id key" of the items removed
};

void PrintTo(const RemovalCase& c, std::ostream* os) { *os << c.name; }

class RemovedItems : public ::testing::TestWithParam<RemovalCase> {};

// With no source document, the header and item phases have nothing to do.
TEST_P(RemovedItems, AreTheExaminedOnesWhoseSourceKeyIsGone) {
  const RemovalCase& c = GetParam();
  test::StageRun run(SourceSql({}, c.source, {}));
  run.CrmSql(CrmItemsSql(c.crm));
  ConfigureWarehouse(run);
  run.Run();

  EXPECT_THAT(run.Errors(), IsEmpty());
  EXPECT_EQ(run.EndReport(), 0);
  EXPECT_THAT(PhaseLines(run.StatusLines(), 0),
              ElementsAreArray(RemovalLines(c.read, c.listed, static_cast<int>(c.removed.size()))));
  std::vector<std::string> details;
  for (const std::string& removed : c.removed) {
    const std::size_t blank = removed.find(' ');
    details.push_back("UMD: ID=" + removed.substr(0, blank) + ", IDOUT=" + removed.substr(blank + 1));
  }
  EXPECT_THAT(LinesStartingWith(run.LogLines(), {"UMD: "}), testing::UnorderedElementsAreArray(details));
  // Removed: marked deleted, its key-map rows of code 80 gone; committed.
  std::vector<std::string> deleted;
  for (const std::string& removed : c.removed) deleted.push_back(removed.substr(0, removed.find(' ')));
  EXPECT_THAT(run.Column("SELECT MD.ID FROM MAGDETAIL MD WHERE MD.USUNIETY = 1 AND NOT EXISTS "
                         "(SELECT * FROM IMPEKSP IE WHERE IE.IDLICZ = MD.ID AND IE.IDTABELI = 80)"),
              testing::UnorderedElementsAreArray(deleted));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemovedItems,
    ::testing::Values(
        RemovalCase{"ItemStillAtTheSourceStays", {{.doc = 1234, .lp = 2}}, {{.id = 1, .key = "1234_2"}}, 1, 1, {}},
        RemovalCase{"ItemGoneIsRemoved", {{.doc = 1234, .lp = 3}}, {{.id = 1, .key = "1234_2"}}, 1, 1, {"1 1234_2"}},
        RemovalCase{"EveryGoneItemOnce",
                    {{.doc = 5, .lp = 1}},
                    {{.id = 1, .key = "5_1"}, {.id = 2, .key = "5_2"}, {.id = 3, .key = "6_1"}},
                    1,
                    3,
                    {"2 5_2", "3 6_1"}},
        RemovalCase{"EmptySourceRemovesEveryExaminedItem", {}, {{.id = 1, .key = "1_1"}}, 0, 1, {"1 1_1"}},
        // Compared as texts are: another spelling of the numbers is another key.
        RemovalCase{"KeyWithALeadingZeroIsAnotherKey",
                    {{.doc = 1234, .lp = 2}},
                    {{.id = 1, .key = "01234_2"}},
                    1,
                    1,
                    {"1 01234_2"}},
        RemovalCase{"ItemsOfOtherDocumentTypesDoNotKeepOne",
                    {{.doc = 7, .lp = 1, .type = 1}},
                    {{.id = 1, .key = "7_1"}},
                    0,
                    1,
                    {"1 7_1"}},
        RemovalCase{
            "PaymentLinesDoNotKeepOne", {{.doc = 7, .lp = -101}}, {{.id = 1, .key = "7_-101"}}, 0, 1, {"1 7_-101"}},
        // The source is read from the analysis start by the item's date, the
        // CRM by its document's date.
        RemovalCase{"SourceItemDatedBeforeTheStartCountsAsGone",
                    {{.doc = 8, .lp = 1, .days_ago = 40}},
                    {{.id = 1, .key = "8_1"}},
                    0,
                    1,
                    {"1 8_1"}},
        // clang-format off
        RemovalCase{"DocumentDatedBeforeTheStartIsNeverExamined", {}, {{.id = 1, .key = "9_1", .document_days_ago = 40}},
                    0, 0, {}},
        RemovalCase{"ItemAlsoMappedFromAnotherSystemIsNeverExamined", {}, {{.id = 1, .key = "9_1", .other_system = 8}},
                    0, 0, {}},
        RemovalCase{"ItemAlsoMappedFromAnotherVersionIsNeverExamined", {},
                    {{.id = 1, .key = "9_1", .other_version = 2}}, 0, 0, {}},
        // clang-format on
        RemovalCase{"ItemOfAnotherVersionIsNeverExamined", {}, {{.id = 1, .key = "9_1", .version = 2}}, 0, 0, {}},
        RemovalCase{"DeletedItemIsNotExamined", {}, {{.id = 1, .key = "9_1", .usuniety = 1}}, 0, 0, {}},
        RemovalCase{
            "ItemOfADeletedDocumentIsNotExamined", {}, {{.id = 1, .key = "9_1", .head_usuniety = 1}}, 0, 0, {}}),
    [](const auto& test_case) { return test_case.param.name; });

// All removals of a run are one unit of work: a failing removal undoes the
// ones before it, and the run ends.
TEST(RemovedItemsFailure, UndoesEveryRemovalOfTheRun) {
  test::StageRun run(SourceSql({}, {}, {}));
  run.CrmSql(CrmItemsSql({{.id = 1, .key = "1_1"}, {.id = 2, .key = "2_1"}}) +
             "CREATE EXCEPTION E_TEST_USUN 'Nie można usunąć'\n^\n"
             "ALTER PROCEDURE SP_USUN_MAGDETAIL (ID INTEGER) AS\n"
             "BEGIN\n"
             "  UPDATE MAGDETAIL SET USUNIETY = 1 WHERE ID = :ID;\n"
             "  IF (EXISTS (SELECT * FROM MAGDETAIL WHERE USUNIETY = 1 AND ID <> :ID)) THEN EXCEPTION E_TEST_USUN;\n"
             "END");
  ConfigureWarehouse(run);
  run.Run();

  const auto errors = run.Errors();
  ASSERT_THAT(errors, SizeIs(1));
  EXPECT_THAT(errors[0], AllOf(StartsWith("Wyjątek(2): "), HasSubstr(" - "), HasSubstr("Nie można usunąć")));
  EXPECT_EQ(run.EndReport(), 1);
  // The next phase's code still goes out before the run sees the stop request.
  EXPECT_THAT(run.PhaseCodes(), ElementsAre(kRemovalCode, kHeadersCode));
  EXPECT_THAT(run.Column("SELECT ID FROM MAGDETAIL WHERE USUNIETY = 1"), IsEmpty());
  EXPECT_THAT(run.Column("SELECT count(*) FROM IMPEKSP WHERE IDTABELI = 80"), ElementsAre("2"));
  // The phase ends with the error: no count line.
  EXPECT_THAT(PhaseLines(run.StatusLines(), 0), Not(Contains(StartsWith("  Usunięto: "))));
}

TEST(RemovedItemsFailure, OfTheSourceQueryEndsTheRun) {
  test::StageRun run(SourceSql({}, {}, {}));
  run.SourceSql("DROP TABLE TRANELEM;");
  run.CrmSql(CrmItemsSql({{.id = 1, .key = "1_1"}}));
  ConfigureWarehouse(run);
  run.Run();

  const auto errors = run.Errors();
  ASSERT_THAT(errors, SizeIs(1));
  EXPECT_THAT(errors[0], AllOf(StartsWith("Wyjątek(2): "), HasSubstr("TRANELEM")));
  EXPECT_EQ(run.EndReport(), 1);
  EXPECT_THAT(run.Column("SELECT ID FROM MAGDETAIL WHERE USUNIETY = 1"), IsEmpty());
}

// ---- Headers and items ------------------------------------------------------

// TRANELEM rows of one document, lines 1..count, through SQLite's recursion.
std::string ManyItemsSql(int document, int count) {
  return fmt::format(
      "WITH RECURSIVE n(lp) AS (SELECT 1 UNION ALL SELECT lp + 1 FROM n WHERE lp < {1})\n"
      "INSERT INTO TRANELEM (E_ID, E_LP, E_DATA, E_TYP, E_KOD, E_ILE, E_JM, E_CENAT, E_CENAF, E_PODATEK)\n"
      "SELECT {0}, lp, {2}, 5, 'T1', 1, 'szt', 10, 10, '23' FROM n;\n",
      document, count, DayNumber(1));
}

struct PagingCase {
  std::string name;
  std::vector<int> items;  // items of documents 1, 2, ...
  struct Page {
    int read;
    int added;
  };
  std::vector<Page> pages;
};

void PrintTo(const PagingCase& c, std::ostream* os) { *os << c.name; }

class ItemPages : public ::testing::TestWithParam<PagingCase> {};

// A page never splits a document, and a document longer than a page goes on
// by line number: every item is sent exactly once.
TEST_P(ItemPages, SendEveryItemOnce) {
  const PagingCase& c = GetParam();
  std::vector<SourceDoc> docs;
  std::string items;
  int total = 0;
  for (std::size_t d = 0; d < c.items.size(); ++d) {
    docs.push_back({.id = static_cast<int>(d) + 1, .number = static_cast<int>(d) + 1});
    items += ManyItemsSql(static_cast<int>(d) + 1, c.items[d]);
    total += c.items[d];
  }
  test::StageRun run(SourceSql(docs, {}) + items);
  ConfigureWarehouse(run, false);
  run.Run();

  EXPECT_THAT(run.Errors(), IsEmpty());
  std::vector<std::string> expected = {"Import pozycji dokumentów magazynowych...", "Before: 0 "};
  for (const auto& page : c.pages) {
    const auto open = OpenTimedLines(page.read);
    expected.insert(expected.end(), open.begin(), open.end());
    expected.push_back("    " + ItemCounts(page.added, 0, 0, 0, 0));
  }
  expected.insert(expected.end(), {"After: 0 ", "  " + ItemCounts(total, 0, 0, 0, 0), " "});
  EXPECT_THAT(PhaseLines(run.StatusLines(), 2), ElementsAreArray(expected));
  EXPECT_THAT(run.Column("SELECT count(*) || ' ' || count(DISTINCT IE.IDOUT) FROM MAGDETAIL MD JOIN IMPEKSP IE "
                         "ON IE.IDLICZ = MD.ID AND IE.IDTABELI = 80"),
              ElementsAre(fmt::format("{0} {0}", total)));
}

INSTANTIATE_TEST_SUITE_P(Documents, ItemPages,
                         ::testing::Values(
                             // The 2 lines of document 2 in the first page wait for the second;
                             // document 3 fills the third page alone and goes on in the fourth.
                             PagingCase{"DocumentsCutAndLongerThanAPage",
                                        {9998, 5, 10003, 2},
                                        {{10000, 9998}, {10000, 5}, {10000, 10000}, {5, 5}}},
                             PagingCase{"FullPageThenAnEmptyOne", {10000}, {{10000, 10000}, {0, 0}}}),
                         [](const auto& test_case) { return test_case.param.name; });

// A product the CRM cannot have is the procedure's to skip; a blank code is
// not looked up at all (for the goods phase it would mean every product).
TEST(WarehouseItems, WithoutTheirProductAreSkippedByTheProcedure) {
  test::StageRun run(
      SourceSql({{.id = 1}}, {{.doc = 1, .lp = 1, .kod = "BRAK"}, {.doc = 1, .lp = 2, .kod = "  "}}, {"T1", "T2"}));
  ConfigureWarehouse(run);
  run.Run();

  EXPECT_THAT(run.Errors(), IsEmpty());
  EXPECT_THAT(PhaseLines(run.StatusLines(), 2), Contains("  " + ItemCounts(0, 0, 0, 2, 0)));
  EXPECT_THAT(LinesStartingWith(run.LogLines(), {"POM "}), ElementsAre("POM  1 -1 1_1", "POM  2 -1 1_2"));
  EXPECT_THAT(run.Column("SELECT count(*) FROM TOWARY"), ElementsAre("0"));
  EXPECT_THAT(run.Column("SELECT count(*) FROM MAGDETAIL"), ElementsAre("0"));
}

struct HookCase {
  std::string name;
  std::string hook;  // the before-hook that asks to skip
  std::vector<std::string> headers;
  std::vector<std::string> items;
  std::vector<std::string> calls;
};

void PrintTo(const HookCase& c, std::ostream* os) { *os << c.name; }

class WarehouseHooks : public ::testing::TestWithParam<HookCase> {};

TEST_P(WarehouseHooks, BeforeHookSkipsItsStage) {
  const HookCase& c = GetParam();
  test::StageRun run(SourceSql(kDocs, kItems));
  run.CrmSql("INSERT INTO TEST_HOOKS (NAME, ORESULT, OMESSAGE) VALUES (" + Literal(c.hook) + ", 1, 'Pomiń')");
  ConfigureWarehouse(run);
  run.Run();

  EXPECT_THAT(run.Errors(), IsEmpty());
  EXPECT_EQ(run.EndReport(), 0);
  EXPECT_THAT(PhaseLines(run.StatusLines(), 1), ElementsAreArray(c.headers));
  EXPECT_THAT(PhaseLines(run.StatusLines(), 2), ElementsAreArray(c.items));
  EXPECT_THAT(run.Column("SELECT NAME FROM TEST_HOOK_CALLS ORDER BY ID"), ElementsAreArray(c.calls));
}

INSTANTIATE_TEST_SUITE_P(
    Stages, WarehouseHooks,
    ::testing::Values(
        // Nothing read: the items find no document up to id 0.
        HookCase{"Headers",
                 "SP_ON_BEFORE_I_MAGHEAD",
                 {"Import nagłówków dokumentów magazynowych...", "Before: 1 Pomiń", "After: 0 ",
                  "  " + HeaderCounts(0, 0, 0, 0)},
                 Joined({{"Import pozycji dokumentów magazynowych...", "Before: 0 "},
                         OpenTimedLines(0),
                         {"    " + ItemCounts(0, 0, 0, 0, 0), "After: 0 ", "  " + ItemCounts(0, 0, 0, 0, 0), " "}}),
                 {"SP_ON_BEFORE_I", "SP_ON_BEFORE_I_MAGHEAD", "SP_ON_AFTER_I_MAGHEAD", "SP_ON_BEFORE_I_MAGDETAIL",
                  "SP_ON_AFTER_I_MAGDETAIL", "SP_ON_AFTER_I"}},
        HookCase{"Items",
                 "SP_ON_BEFORE_I_MAGDETAIL",
                 Joined({{"Import nagłówków dokumentów magazynowych...", "Before: 0 "},
                         OpenTimedLines(3),
                         {"    " + HeaderCounts(3, 0, 0, 0), "After: 0 ", "  " + HeaderCounts(3, 0, 0, 0), " "}}),
                 {"Import pozycji dokumentów magazynowych...", "Before: 1 Pomiń"},
                 {"SP_ON_BEFORE_I", "SP_ON_BEFORE_I_MAGHEAD", "SP_ON_AFTER_I_MAGHEAD", "SP_ON_BEFORE_I_MAGDETAIL",
                  "SP_ON_AFTER_I"}}),
    [](const auto& test_case) { return test_case.param.name; });

// An error of a page undoes the page's work since its last commit and ends
// the run; the items' page summary still tells what came before the error.
struct PageErrorCase {
  std::string name;
  std::string trigger_table;
  int phase;
  std::vector<std::string> last_lines;  // of the failing phase
  std::string error_start;
};

void PrintTo(const PageErrorCase& c, std::ostream* os) { *os << c.name; }

class WarehousePageError : public ::testing::TestWithParam<PageErrorCase> {};

TEST_P(WarehousePageError, UndoesThePageAndEndsTheRun) {
  const PageErrorCase& c = GetParam();
  test::StageRun run(SourceSql({{.id = 1}, {.id = 2, .number = 2}}, {{.doc = 1, .lp = 1}, {.doc = 1, .lp = 2}}));
  run.CrmSql(
      "CREATE EXCEPTION E_TEST_ZAPIS 'Zapis odrzucony'\n^\n"
      "CREATE TRIGGER T_TEST_ZAPIS FOR " +
      c.trigger_table +
      " ACTIVE BEFORE INSERT AS\n"
      "DECLARE n INTEGER;\n"
      "BEGIN\n"
      "  SELECT count(*) FROM " +
      c.trigger_table +
      " INTO :n;\n"
      "  IF (n > 0) THEN EXCEPTION E_TEST_ZAPIS;\n"
      "END");
  ConfigureWarehouse(run);
  run.Run();

  const auto errors = run.Errors();
  ASSERT_THAT(errors, SizeIs(1));
  EXPECT_THAT(errors[0], AllOf(StartsWith(c.error_start), HasSubstr("Zapis odrzucony")));
  EXPECT_EQ(run.EndReport(), 1);
  const auto lines = PhaseLines(run.StatusLines(), c.phase);
  ASSERT_GE(lines.size(), c.last_lines.size());
  EXPECT_THAT(std::vector(lines.end() - static_cast<std::ptrdiff_t>(c.last_lines.size()), lines.end()),
              ElementsAreArray(c.last_lines));
  EXPECT_THAT(run.Column("SELECT count(*) FROM " + c.trigger_table), ElementsAre("0"));
}

INSTANTIATE_TEST_SUITE_P(Phases, WarehousePageError,
                         ::testing::Values(PageErrorCase{"Headers", "MAGHEAD", 1, OpenTimedLines(2), "Wyjątek(1): "},
                                           PageErrorCase{
                                               "Items",
                                               "MAGDETAIL",
                                               2,
                                               {"    - przetwarzanie danych", "    " + ItemCounts(1, 0, 0, 0, 0)},
                                               "Wyjątek(1): "}),
                         [](const auto& test_case) { return test_case.param.name; });

TEST(WarehousePageError, OfTheHeadersPutsTheErrorTextOnItsOwnLine) {
  test::StageRun run(SourceSql({{.id = 1}}, {}));
  run.CrmSql(
      "CREATE EXCEPTION E_TEST_ZAPIS 'Zapis odrzucony'\n^\n"
      "CREATE TRIGGER T_TEST_ZAPIS FOR MAGHEAD ACTIVE BEFORE INSERT AS BEGIN EXCEPTION E_TEST_ZAPIS; END");
  ConfigureWarehouse(run);
  run.Run();
  const auto errors = run.Errors();
  ASSERT_THAT(errors, SizeIs(1));
  EXPECT_THAT(errors[0], testing::MatchesRegex("Wyjątek\\(1\\): [0-9]+ - \r\n.*Zapis odrzucony.*"));
}

// A CRM document of the same number, kind and warehouse that no key of this
// source names is taken over (action 3): counted after "nieobsługiwany typ",
// and its items go to it.
TEST(WarehouseHeaders, TakenOverDocumentIsCountedApartAndGetsItsItems) {
  test::StageRun run(SourceSql({{.id = 1, .number = 7, .series = "PZ"}}, {{.doc = 1, .lp = 1}}));
  run.CrmSql("INSERT INTO MAGHEAD (ID, IDTYPU, IDMAGAZYNU, NUMER_STR) VALUES (55, 5, 1, '7/2024/PZ')");
  ConfigureWarehouse(run);
  run.Run();

  EXPECT_THAT(run.Errors(), IsEmpty());
  EXPECT_THAT(PhaseLines(run.StatusLines(), 1), Contains("  " + HeaderCounts(0, 0, 0, 1)));
  EXPECT_THAT(LinesStartingWith(run.LogLines(), {"MH "}),
              ElementsAre("MH AKT2 7/2024/PZ 55 1  " + fmt_settings::DateToStr(Today() - 1) + " 0 0"));
  EXPECT_THAT(run.Column("SELECT IDHEAD FROM MAGDETAIL"), ElementsAre("55"));
}

// The contractor comes from what the contractors phase of the run wrote,
// found by the code as read; any other code goes as text for the procedure.
TEST(WarehouseHeaders, ContractorFromTheRunOrByItsCode) {
  test::StageRun run("INSERT INTO KONTRAH (K_KOD, K_NAZWA1) VALUES ('K1', 'Kowalski');\n" +
                     SourceSql({{.id = 1, .number = 1, .kon = "K1"},
                                {.id = 2, .number = 2, .kon = "K1 "},
                                {.id = 3, .number = 3, .kon = "K9"}},
                               {}));
  ConfigureWarehouse(run);
  run.Options().ImportKontrahentow = true;
  run.Run();

  EXPECT_THAT(run.Errors(), IsEmpty());
  const auto contractor = run.Column("SELECT ID FROM KONTRAHENT WHERE SKROTNAZWY = 'K1'");
  ASSERT_THAT(contractor, SizeIs(1));
  EXPECT_THAT(Rows(run, "SELECT NUMER, IDKONTRAHENTA FROM MAGHEAD ORDER BY NUMER"),
              ElementsAre("1 " + contractor[0], "2 " + contractor[0], "3 "));
  const auto details = LinesStartingWith(run.LogLines(), {"MH DOD "});
  ASSERT_THAT(details, SizeIs(3));
  EXPECT_THAT(details[0], HasSubstr(" 1  "));
  EXPECT_THAT(details[1], HasSubstr(" 2 K1 "));
  EXPECT_THAT(details[2], HasSubstr(" 3 K9 "));
}

}  // namespace
}  // namespace zv
