// The invoice stages run by the real import thread against a CRM database and
// the SQL Server stand-in serving a few sales documents made for each case:
// every line they write, what the CRM then holds, and how a second run sees it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/control_messages.h"
#include "platform/datetime.h"
#include "tests/support/analysed_period.h"
#include "tests/support/stage_run.h"

namespace zv {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::IsSubsetOf;
using ::testing::Not;

constexpr int kDefaultContractor = 900;

// The source's day number of a date.
int Day(int year, int month, int day) { return static_cast<int>(EncodeDate(year, month, day)) + 36161; }

using Columns = std::map<std::string, std::string>;  // column -> SQL literal

// One INSERT of a source row.
std::string Row(const std::string& table, const Columns& columns) {
  std::string names, values;
  for (const auto& [name, value] : columns) {
    names += (names.empty() ? "" : ", ") + name;
    values += (values.empty() ? "" : ", ") + value;
  }
  return "INSERT INTO " + table + " (" + names + ") VALUES (" + values + ");\n";
}

// A closed sales document of January 2024 unless `changes` says otherwise.
std::string Header(int id, Columns changes) {
  // clang-format off
  Columns columns = {{"H_ID", std::to_string(id)}, {"H_TYP", "1"}, {"H_ROK", "2024"},
                     {"H_NUMER", std::to_string(id)}, {"H_SERIA", "'a'"}, {"H_X", "''"},
                     {"H_DATA", std::to_string(Day(2024, 1, 5))}, {"H_TERMIN", std::to_string(Day(2024, 1, 19))},
                     {"H_KON", "'K1'"}, {"H_OTWARTA", "0"}, {"H_PLATNOSC", "3"}, {"H_TOTAL", "100"},
                     {"H_VAT", "23"}, {"H_SUMAWPLAT", "0"}};
  // clang-format on
  for (auto& [name, value] : changes) columns[name] = value;
  return Row("TRANHEAD", columns);
}

// An item (line > 0) or a payment (line < -100) of a document of January 2024.
std::string Line(int document, int line, Columns changes) {
  // clang-format off
  Columns columns = {{"E_ID", std::to_string(document)}, {"E_LP", std::to_string(line)}, {"E_TYP", "1"},
                     {"E_DATA", std::to_string(Day(2024, 1, 5))}, {"E_KOD", "'T1'"}, {"E_NAZWA", "'Towar'"},
                     {"E_ILE", "1"}, {"E_JM", "'szt'"}, {"E_CENAZ", "5"}, {"E_CENAT", "10"}, {"E_CENAF", "10"},
                     {"E_PODATEK", "'23'"}, {"E_RECEPTURA", "0"}};
  // clang-format on
  for (auto& [name, value] : changes) columns[name] = value;
  return Row("TRANELEM", columns);
}

// What every case's source knows besides its documents: two contractors and two products.
const std::string kContractorsAndGoods =
    Row("KONTRAH", {{"K_KOD", "'K1'"}, {"K_NAZWA1", "'Firma Jeden'"}, {"K_CENY", "'I'"}}) +
    Row("KONTRAH", {{"K_KOD", "'K2'"}, {"K_NAZWA1", "'Firma Dwa'"}, {"K_CENY", "'I'"}}) +
    // clang-format off
    Row("MATERIA", {{"M_KOD", "'T1'"}, {"M_NAZWA", "'Towar jeden'"}, {"M_JM", "'szt'"}, {"M_CENA_D", "123"},
                    {"M_CENAZF", "50"}, {"M_PO", "'23'"}}) +
    Row("MATERIA", {{"M_KOD", "'T2'"}, {"M_NAZWA", "'Towar dwa'"}, {"M_JM", "'kg'"}, {"M_CENA_D", "10.8"},
                    {"M_CENAZF", "5"}, {"M_PO", "'8'"}});
// clang-format on

// Lines "  123 dokumentów/s" vary with the machine's speed: left out.
std::vector<std::string> WithoutRates(const std::vector<std::string>& lines) {
  std::vector<std::string> kept;
  for (const std::string& line : lines)
    if (!line.ends_with(" dokumentów/s")) kept.push_back(line);
  return kept;
}

// The status lines of a run's phases: after the run's before-hook up to the
// run's own closing lines; the times of the steps masked, the speeds and the
// snapshots left out.
std::vector<std::string> PhaseLines(test::StageRun& run) {
  const std::vector<std::string> all = test::MaskedElapsed(run.StatusLines());
  auto begin = std::find_if(all.begin(), all.end(), [](const std::string& l) { return l.starts_with("Before: "); });
  // A completed run closes with " ", "After: ..." and its success line; an
  // interrupted one with " " and "IMPORT PRZERWANY!".
  auto end = std::find(all.begin(), all.end(), "Cały import zakończony pomyślnie!");
  end = end != all.end() ? end - 2 : std::find(all.begin(), all.end(), "IMPORT PRZERWANY!") - 1;
  std::vector<std::string> phases;
  for (auto line = begin + 1; line < end; ++line) {
    // The snapshot after each phase: its time and an empty line.
    if (line->starts_with("Czas pracy importu: ")) {
      ++line;
      continue;
    }
    phases.push_back(*line);
  }
  return WithoutRates(phases);
}

// The lines of one stage: from its title to the line before the next stage's
// title (or the run's end).
std::vector<std::string> StageLines(const std::vector<std::string>& lines, const std::string& title) {
  static const char* const kTitles[] = {"Import nagłówków faktur...", "Import elementów faktur...",
                                        "Import zapisów księgowych do faktur...",
                                        "Rozpoczynam usuwanie faktur skasowanych lub zmodyfikowanych ..."};
  auto begin = std::find(lines.begin(), lines.end(), title);
  std::vector<std::string> stage;
  if (begin == lines.end()) return stage;
  stage.push_back(*begin);
  for (auto line = begin + 1; line != lines.end(); ++line) {
    if (std::find(std::begin(kTitles), std::end(kTitles), *line) != std::end(kTitles)) break;
    stage.push_back(*line);
  }
  return stage;
}

// The lines OpenTimed writes for a result of `rows` rows.
std::vector<std::string> Opened(const std::string& indent, int rows) {
  return {indent + "- otwieranie zapytania",
          indent + "<n> ms",
          indent + "- pobieranie danych",
          indent + "<n> ms",
          indent + "rekordów: " + std::to_string(rows),
          indent + "- przetwarzanie danych"};
}

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> lines;
  for (const auto& part : parts) lines.insert(lines.end(), part.begin(), part.end());
  return lines;
}

class InvoiceStages : public ::testing::Test {
 protected:
  explicit InvoiceStages(const std::string& source = {}) : run_(kContractorsAndGoods + source) {
    run_.CrmSql(fmt::format("INSERT INTO KONTRAHENT (ID, SKROTNAZWY) VALUES ({}, 'DETALICZNY')", kDefaultContractor));
    TOpcjeGImp& options = run_.Options();
    options.ImportDokHandlowych = true;
    options.NazwaSkrotKon = "DETALICZNY";
    options.OkresAnalizy = test::MonthsBackTo(2024, 1);
    options.LogSzczegolowy = true;
    options.IdOddzialu = 4;
  }

  std::vector<std::string> DetailLines(const std::string& prefix) {
    std::vector<std::string> lines;
    for (const std::string& line : run_.LogLines())
      if (line.starts_with(prefix)) lines.push_back(line);
    return lines;
  }

  test::StageRun run_;
};

// Headers of every kind the source filter lets through or keeps out.
const std::string kHeaders =
    Header(10, {{"H_K_NAZWA1", "' Firma '"},
                {"H_K_NAZWA2", "' Jeden '"},
                {"H_NIP", "'12''3-45'"},
                {"H_SUMAWPLAT", "123"},
                {"H_ODB", "'K1'"},
                {"H_O_NAZWA1", "'Odbiorca'"}}) +
    Header(11, {{"H_TYP", "2"}, {"H_X", "'#'"}, {"H_KON", "'K2'"}, {"H_PLATNOSC", "10"}}) +
    Header(12, {{"H_TYP", "26"}, {"H_SERIA", "'PAR'"}, {"H_KON", "''"}, {"H_PLATNOSC", "1"}}) +
    Header(13, {{"H_X", "'#'"}}) +                                                        // type 1 marked: never read
    Header(14, {{"H_TYP", "2"}, {"H_OTWARTA", "1"}}) +                                    // open: never read
    Header(15, {{"H_DATA", std::to_string(Day(2023, 12, 20))}, {"H_SUMAWPLAT", "40"}}) +  // before the period
    Header(16, {{"H_X", "'\u02D9'"}, {"H_NZWROT", "10"}, {"H_RZWROT", "2024"}, {"H_SZWROT", "'A'"}}) +
    Header(17, {{"H_TYP", "2"}, {"H_KON", "'~DETAL'"}, {"H_PLATNOSC", "-1"}}) +
    Header(18, {{"H_TYP", "5"}}) +                                      // a warehouse document
    Header(19, {{"H_KON", "'NIEMA'"}, {"H_K_NAZWA1", "'Nieznany'"}}) +  // unknown to the source and the CRM
    Header(20, {{"H_X", "'\u02D9'"}, {"H_NZWROT", "9"}, {"H_RZWROT", "2023"}, {"H_SZWROT", "'z'"}, {"H_KON", "'K2'"}}) +
    Header(21, {{"H_X", "NULL"}, {"H_KON", "'K2'"}});  // no mark at all: an invoice

class InvoiceHeaders : public InvoiceStages {
 protected:
  InvoiceHeaders() : InvoiceStages(kHeaders) {}
};

TEST_F(InvoiceHeaders, FirstRunAddsTheDocumentsOfThePeriodAndSecondFindsThemUnchanged) {
  // An invoice of the CRM's own bearing the number the correction names: the
  // correction must name the invoice this run wrote, not this one.
  run_.CrmSql("INSERT INTO FAKHEAD (ID, IDODDZIALU, NUMER_STR) VALUES (0, 4, '10/2024/A')");
  run_.Run();
  EXPECT_THAT(run_.Errors(), IsEmpty());
  const std::vector<std::string> first = StageLines(PhaseLines(run_), "Import nagłówków faktur...");
  EXPECT_EQ(
      first,
      Joined(
          {{"Import nagłówków faktur...", "Before: 0 "},
           Opened("    ", 8),
           {"    Nowych: 7, bez zmian: 0, zaktualizowanych: 0, brak kontrahenta: 1, nieobsługiwany typ: 0", "After: 0 ",
            "  Nowych: 7, bez zmian: 0, zaktualizowanych: 0, brak kontrahenta: 1, nieobsługiwany typ: 0", " "}}));
  EXPECT_THAT(
      (std::vector<std::string>{"Sprawdzanie kontrahenta domyślnego...", "ID=900 (-1 -> brak kontrahenta domyślnego)",
                                "Akcja Numer_Str NUMERDOKZEW id IdKontrahenta IdKontrahentZew Nazwa"}),
      IsSubsetOf(run_.LogLines()));
  // The contractors are imported on the spot: K1 becomes 1, K2 2.
  EXPECT_THAT(DetailLines("FH "),
              ElementsAre("FH DOD 10/2024/A 10/2024/A 1 1  Firma Jeden", "FH DOD 11/2024/A 11/2024/A 2 2  ",
                          "FH DOD 12/2024/PAR 12/2024/PAR 3 900  ", "FH DOD 16/2024/A 16/2024/A 4 1  ",
                          "FH DOD 17/2024/A 17/2024/A 5 900  ", "FH BRK 19/2024/A 19/2024/A -1 -1 NIEMA Nieznany",
                          "FH DOD 20/2024/A 20/2024/A 6 2  ", "FH DOD 21/2024/A 21/2024/A 7 2  "));
  EXPECT_THAT(run_.Rejections(), ElementsAre("Brak kontrahenta: 19/2024/A 19/2024/A -1 -1 NIEMA Nieznany"));
  EXPECT_THAT(run_.Column("SELECT ID || ' ' || NUMER_STR || ' typ ' || IDTYPU || ' kh ' || IDKONTRAHENTA || ' odb ' ||"
                          " COALESCE(IDODBIORCY, '-') || ' pl ' || IDPLATNOSCI || ' ' || COALESCE(PLATNOSC, '') ||"
                          " ' kor ' || COALESCE(IDFAKTURYKOR, '-') || ' ' || COALESCE(NUMERSTRKOR, '') ||"
                          " ' nip ' || NIP || ' ' || NAZWA FROM FAKHEAD WHERE ID > 0 ORDER BY ID"),
              ElementsAre("1 10/2024/A typ 1 kh 1 odb 1 pl 3 Przelew kor - "
                          " nip 123-45 Firma Jeden",
                          "2 11/2024/A typ 3 kh 2 odb - pl 5  kor - "
                          " nip  ",
                          "3 12/2024/PAR typ 2 kh 900 odb - pl 1 Gotówka kor - "
                          " nip  ",
                          "4 16/2024/A typ 1 kh 1 odb - pl 3 Przelew kor 1 10/2024/A nip  ",
                          "5 17/2024/A typ 2 kh 900 odb - pl 5  kor - "
                          " nip  ",
                          "6 20/2024/A typ 1 kh 2 odb - pl 3 Przelew kor - 9/2023/Z nip  ",
                          "7 21/2024/A typ 1 kh 2 odb - pl 3 Przelew kor -  nip  "));
  EXPECT_THAT(run_.Column("SELECT IDOUT || ' ' || NUMERDOK FROM IMPEKSP WHERE IDTABELI = 4 ORDER BY IDLICZ"),
              ElementsAre("10 10/2024/A", "11 11/2024/A", "12 12/2024/PAR", "16 16/2024/A", "17 17/2024/A",
                          "20 20/2024/A", "21 21/2024/A"));

  const auto rows = run_.Column("SELECT * FROM FAKHEAD ORDER BY ID");
  run_.Run();
  EXPECT_THAT(run_.Errors(), IsEmpty());
  const std::vector<std::string> second = StageLines(PhaseLines(run_), "Import nagłówków faktur...");
  EXPECT_THAT(second, Contains("  Nowych: 0, bez zmian: 7, zaktualizowanych: 0, brak kontrahenta: 1, "
                               "nieobsługiwany typ: 0"));
  EXPECT_THAT(DetailLines("FH STA "), testing::SizeIs(7));
  EXPECT_EQ(run_.Column("SELECT * FROM FAKHEAD ORDER BY ID"), rows);
}

// With contact persons on, a contractor imported on the spot runs the
// contact persons' hooks, which commit the main transaction in the middle of
// the header's row: the header is still written.
TEST_F(InvoiceHeaders, ContractorsImportedOnTheSpotWithTheirContactPersons) {
  run_.Options().ImportKontaktow = 1;
  run_.Run();
  EXPECT_THAT(run_.Errors(), IsEmpty());
  EXPECT_THAT(DetailLines("FH DOD "), testing::SizeIs(7));
  EXPECT_THAT(run_.Column("SELECT count(*) FROM FAKHEAD WHERE ID > 0"), ElementsAre("7"));
}

TEST_F(InvoiceHeaders, WithoutTheDefaultContractorRetailSalesHaveNone) {
  run_.CrmSql("DELETE FROM KONTRAHENT WHERE ID = 900");
  run_.Run();
  const std::vector<std::string> lines = StageLines(PhaseLines(run_), "Import nagłówków faktur...");
  EXPECT_THAT(lines, Contains("Brak kontrahenta dla paragonów"));
  EXPECT_THAT(lines, Contains("  Nowych: 5, bez zmian: 0, zaktualizowanych: 0, brak kontrahenta: 3, "
                              "nieobsługiwany typ: 0"));
  EXPECT_THAT(run_.LogLines(), Contains("ID=-1 (-1 -> brak kontrahenta domyślnego)"));
  EXPECT_THAT(run_.Rejections(), ElementsAre("Brak kontrahenta: 12/2024/PAR 12/2024/PAR -1 -1  ",
                                             "Brak kontrahenta: 17/2024/A 17/2024/A -1 -1  ",
                                             "Brak kontrahenta: 19/2024/A 19/2024/A -1 -1 NIEMA Nieznany"));
}

// The short name is data: an apostrophe in it neither breaks nor changes the statement.
TEST_F(InvoiceHeaders, DefaultContractorNamedWithAnApostrophe) {
  run_.CrmSql("UPDATE KONTRAHENT SET SKROTNAZWY = 'O''Brien'' or ''1''=''1' WHERE ID = 900");
  run_.Options().NazwaSkrotKon = "O'Brien' or '1'='1";
  run_.Run();
  EXPECT_THAT(run_.Errors(), IsEmpty());
  EXPECT_THAT(run_.LogLines(), Contains("ID=900 (-1 -> brak kontrahenta domyślnego)"));
  run_.CrmSql("INSERT INTO KONTRAHENT (ID, SKROTNAZWY) VALUES (901, 'Inny')");
  run_.Options().NazwaSkrotKon = "x' or ''='";
  run_.Run();
  EXPECT_THAT(run_.Errors(), IsEmpty());
  EXPECT_THAT(run_.LogLines(), Contains("ID=-1 (-1 -> brak kontrahenta domyślnego)"));
}

TEST_F(InvoiceHeaders, SkippedByTheBeforeHookWithZeroCountsAndNoEmptyLine) {
  run_.CrmSql("INSERT INTO TEST_HOOKS (NAME, ORESULT, OMESSAGE) VALUES ('SP_ON_BEFORE_I_FAKHEAD', 3, 'Nie teraz')");
  run_.Run();
  const std::vector<std::string> lines = StageLines(PhaseLines(run_), "Import nagłówków faktur...");
  EXPECT_THAT(lines, ElementsAre("Import nagłówków faktur...", "Before: 3 Nie teraz", "After: 0 ",
                                 "  Nowych: 0, bez zmian: 0, zaktualizowanych: 0, brak kontrahenta: 0, "
                                 "nieobsługiwany typ: 0"));
  EXPECT_THAT(run_.Column("SELECT COUNT(*) FROM FAKHEAD"), ElementsAre("0"));
}

// Corrections read while the invoice they correct still waits in a pack:
// retail sales, so no contractor is imported on the spot and nothing sends
// the pack before them.
class CorrectionBehindItsInvoice : public InvoiceStages {
 protected:
  CorrectionBehindItsInvoice()
      : InvoiceStages(Header(30, {{"H_KON", "'~DETAL'"}}) +
                      Header(31, {{"H_X", "'\u02D9'"},
                                  {"H_NZWROT", "30"},
                                  {"H_RZWROT", "2024"},
                                  {"H_SZWROT", "'A'"},
                                  {"H_KON", "'~DETAL'"}}) +
                      Header(32, {{"H_KON", "'~DETAL'"}}) +
                      Header(33, {{"H_X", "'\u02D9'"},
                                  {"H_NZWROT", "99"},
                                  {"H_RZWROT", "2024"},
                                  {"H_SZWROT", "'A'"},
                                  {"H_KON", "'~DETAL'"}})) {}
};

TEST_F(CorrectionBehindItsInvoice, NamesTheInvoiceThePackWrote) {
  // The CRM's own invoice of that number, which the procedure would name
  // when the correction came without the id of the one this run wrote.
  run_.CrmSql("INSERT INTO FAKHEAD (ID, IDODDZIALU, NUMER_STR) VALUES (0, 4, '30/2024/A')");
  run_.Run();
  EXPECT_THAT(run_.Errors(), IsEmpty());
  EXPECT_THAT(
      run_.Column("SELECT NUMER_STR || ' kor ' || COALESCE(IDFAKTURYKOR, '-') || ' ' || "
                  "COALESCE(NUMERSTRKOR, '') FROM FAKHEAD WHERE ID > 0 ORDER BY ID"),
      ElementsAre("30/2024/A kor - ", "31/2024/A kor 1 30/2024/A", "32/2024/A kor - ", "33/2024/A kor - 99/2024/A"));
}

// Items and payments of documents 10 and 12 (handled), 13 (never read) and
// 5 (before the period, paid within it).
const std::string kItems =
    Header(10, {{"H_SUMAWPLAT", "50"}}) + Header(12, {{"H_TYP", "26"}, {"H_SERIA", "'PAR'"}, {"H_KON", "''"}}) +
    Header(13, {{"H_X", "'#'"}}) + Header(5, {{"H_DATA", std::to_string(Day(2023, 12, 20))}, {"H_SUMAWPLAT", "40"}}) +
    Line(10, 1, {{"E_ILE", "2"}, {"E_CENAT", "100"}, {"E_CENAF", "90"}, {"E_CENAZ", "70"}, {"E_CECHA", "' uwaga '"}}) +
    Row("FAKTELEM", {{"F_ID", "10"}, {"F_LP", "1"}, {"F_L1", "'ABC  '"}, {"F_L2", "'DEF'"}, {"F_L3", "''"}}) +
    Line(10, 2, {{"E_KOD", "'T2'"}, {"E_NAZWA", "' Towar dwa '"}, {"E_PODATEK", "'zw'"}, {"E_JM", "'kg'"}}) +
    Line(10, 3, {{"E_KOD", "'BRAK'"}}) +
    Row("FAKTELEM", {{"F_ID", "10"}, {"F_LP", "2"}, {"F_L1", "'   '"}, {"F_L2", "'DEF'"}}) +
    Line(10, -1, {{"E_KOD", "''"}, {"E_CENAT", "60"}}) +
    Line(10, -101,
         {{"E_KOD", "''"}, {"E_CENAT", "50"}, {"E_RECEPTURA", "1"}, {"E_DATA", std::to_string(Day(2024, 1, 10))}}) +
    Line(12, 1, {{"E_TYP", "26"}}) + Line(13, 1, {}) + Line(5, 1, {{"E_DATA", std::to_string(Day(2023, 12, 20))}}) +
    Line(5, -101,
         {{"E_KOD", "''"}, {"E_CENAT", "1234.5"}, {"E_RECEPTURA", "12"}, {"E_DATA", std::to_string(Day(2024, 1, 15))}});

class InvoiceItems : public InvoiceStages {
 protected:
  InvoiceItems() : InvoiceStages(kItems) {}
};

TEST_F(InvoiceItems, ItemsAndPaymentsOfTheHandledDocuments) {
  run_.Run();
  EXPECT_THAT(run_.Errors(), IsEmpty());
  const std::vector<std::string> lines = PhaseLines(run_);
  EXPECT_EQ(StageLines(lines, "Import elementów faktur..."),
            Joined({{"Import elementów faktur...", "Before: 0 "},
                    Opened("    ", 4),
                    {"    Nowych: 3, zaktualizowanych: 0, starych: 0, brak nagłówka: 0, brak towaru: 1", "After: 0 ",
                     "  Nowych: 3, zaktualizowanych: 0, starych: 0, brak nagłówka: 0, brak towaru: 1", " "}}));
  EXPECT_THAT(DetailLines("FD "),
              ElementsAre("FD DOD T1 10 1", "FD DOD T2 10 2", "FD BRT BRAK 10 3", "FD DOD T1 12 1"));
  EXPECT_THAT(run_.Rejections(), Contains("fak poz BRT: BRAK 10 3"));
  EXPECT_THAT(run_.Column("SELECT D.IDHEAD || '/' || D.LP || ' ' || D.NAZWA || ' | ' || D.VAT || ' ' || D.VATNAZWA ||"
                          " ' ' || CAST(D.CENANETTO AS INTEGER) || ' ' || CAST(D.RABATNETTO AS INTEGER) || ' ' ||"
                          " CAST(D.ZAKUPNETTO AS INTEGER) || ' ' || CAST(D.ILOSC AS INTEGER) ||"
                          " ' ' || D.JM || ' [' || D.OPIS_STR || '] ' || T.SKROTNAZWY"
                          " FROM FAKDETAIL D JOIN TOWARY T ON T.ID = D.IDTOWARU ORDER BY D.ID"),
              ElementsAre("1/1 ABC DEF | 23 23% 100 10 70 2 SZT [uwaga] T1", "1/2 Towar dwa | 0 zw 10 0 5 1 KG [] T2",
                          "2/1 Towar | 23 23% 10 0 5 1 SZT [] T1"));
  EXPECT_THAT(run_.Column("SELECT IDOUT FROM IMPEKSP WHERE IDTABELI = 3 ORDER BY IDLICZ"),
              ElementsAre("10_1", "10_2", "12_1"));

  EXPECT_EQ(StageLines(lines, "Import zapisów księgowych do faktur..."),
            Joined({{"Import zapisów księgowych do faktur...", "Before: 0 "},
                    Opened("  ", 2),
                    {"After: 0 ", "  Nowych: 1, zaktualizowanych: 0, starych: 0, bez nagłówka: 1", " "}}));
  EXPECT_THAT(DetailLines("FW "), ElementsAre("FW BRK 'xxxx' 15.01.2024 1.234,50", "FW DOD  10.01.2024 50,00"));
  EXPECT_THAT(run_.Rejections(), Contains("Brak faktury. Wpłata z dnia :15.01.2024, kwota: 1.234,50"));
  EXPECT_THAT(run_.Column("SELECT IDHEAD || ' ' || CAST(KWOTA AS NUMERIC(9,2)) || ' forma ' || FORMA || ' nr ' || "
                          "NUMER FROM FAKWPLATY"),
              ElementsAre("1 50.00 forma 1 nr 1"));
  EXPECT_THAT(run_.Column("SELECT IDOUT || ' ' || NUMERDOK FROM IMPEKSP WHERE IDTABELI = 5"),
              ElementsAre("10/-101 10/-101"));

  // Nothing changed: everything found as it is.
  run_.Run();
  const std::vector<std::string> again = PhaseLines(run_);
  EXPECT_THAT(again, Contains("  Nowych: 0, zaktualizowanych: 0, starych: 3, brak nagłówka: 0, brak towaru: 1"));
  EXPECT_THAT(again, Contains("  Nowych: 0, zaktualizowanych: 0, starych: 1, bez nagłówka: 1"));
  EXPECT_THAT(DetailLines("FD STA "), ElementsAre("FD STA T1 10 1", "FD STA T2 10 2", "FD STA T1 12 1"));
  EXPECT_THAT(DetailLines("FW STA "), ElementsAre("FW STA  10.01.2024 50,00"));
}

TEST_F(InvoiceItems, AnUpdatedItemIsDescribedInTheDetailLine) {
  run_.Run();
  run_.SourceSql("UPDATE TRANELEM SET E_ILE = 3 WHERE E_ID = 12 AND E_LP = 1");
  run_.Run();
  EXPECT_THAT(DetailLines("FD AKT "),
              ElementsAre("FD AKT T1 12 1AIDFAKTURYZEW: \r\nANUMERDOKZEW: 12_1\r\nAIDTOWARUZEW: T1\r\nAIDHEAD: 2\r\n"
                          "ALP: 1\r\nANAZWA: Towar\r\nAVAT: 23\r\nAVATNAZWA: 23%\r\nACENANETTO: 10\r\n"
                          "ARABATNETTO: 0\r\nAZAKUPNETTO: 5\r\nAILOSC: 3\r\nAJM: SZT\r\nAIDTOWARU: 1\r\nAOPIS: \r\n"
                          "AOPIS_STR: \r\n"));
}

// A payment of an invoice an earlier run wrote, which this run does not read:
// the CRM finds the invoice by its key and takes its total of payments.
TEST_F(InvoiceItems, PaymentOfAnInvoiceOutsideTheRunCarriesTheSourcesTotal) {
  run_.Options().OkresAnalizy = test::MonthsBackTo(2023, 12);
  run_.Run();
  const std::string kTotals = "SELECT NUMER_STR || ' ' || CAST(WPLATA AS NUMERIC(9,2)) FROM FAKHEAD ORDER BY ID";
  EXPECT_THAT(run_.Column(kTotals), ElementsAre("5/2024/A 40.00", "10/2024/A 50.00", "12/2024/PAR 0.00"));
  run_.SourceSql("UPDATE TRANHEAD SET H_SUMAWPLAT = 1234.5 WHERE H_ID = 5");
  run_.Options().OkresAnalizy = test::MonthsBackTo(2024, 1);
  run_.Run();
  EXPECT_THAT(run_.Errors(), IsEmpty());
  EXPECT_THAT(DetailLines("FW "), ElementsAre("FW STA  15.01.2024 1.234,50", "FW STA  10.01.2024 50,00"));
  EXPECT_THAT(run_.Column(kTotals), ElementsAre("5/2024/A 1234.50", "10/2024/A 50.00", "12/2024/PAR 0.00"));
}

// A CRM invoice and its key-map row; by default one this importer wrote for
// branch 4 (source system 7, data version 3).
struct CrmInvoice {
  int id;
  std::string date;  // DATADOKUMENTU
  std::string source_key;
  int branch = 4;
  int system = 7;
  int version = 3;
};

std::string CrmInvoices(const std::vector<CrmInvoice>& invoices) {
  std::string script;
  for (const CrmInvoice& i : invoices)
    script += fmt::format(
        "INSERT INTO FAKHEAD (ID, IDODDZIALU, DATADOKUMENTU, NUMER_STR) VALUES ({0}, {1}, '{2}', 'F{0}')\n^\n"
        "INSERT INTO IMPEKSP (IDTABELI, IDLICZ, IDOUT, IDSYSTEMOUT, IDTABELIOUT, WERSJAZRODLA, NUMERDOK)"
        " VALUES (4, {0}, '{3}', {4}, 4, {5}, 'N{0}')\n^\n",
        i.id, i.branch, i.date, i.source_key, i.system, i.version);
  return script;
}

const std::vector<CrmInvoice> kCrmInvoices = {
    {101, "2024-01-05", "10"},           // still at the source in its month
    {102, "2024-01-07", "99"},           // deleted at the source
    {103, "2024-01-07", "98", 5},        // another branch
    {104, "2024-01-07", "97", 4, 8},     // another source system
    {105, "2024-01-07", "96", 4, 7, 2},  // another data version
    {106, "2024-02-02", "11"},           // moved to January at the source
    {107, "2024-03-02", "95"},           // after the newest source document
    {108, "2023-12-02", "94"},           // before the analysed period
};

// Payments matched to their invoices each way: through the run's cache, or by
// the source key with the source's total of payments when the source has the
// document as a closed sales document. The CRM knows every invoice outside the
// run (December, before the analysed period) with a total of 40.
struct PaymentCase {
  const char* name;
  int document;        // E_ID of its payments; H_ID of its source header
  Columns header;      // the source header's changes; none: the source lacks it
  bool source_header;  // whether the source has a header at all
  int payments;
  const char* total;  // the CRM invoice's total of payments after the run
};

const std::string kDecember = std::to_string(Day(2023, 12, 20));

// clang-format off
const PaymentCase kPaymentCases[] = {
    {"HandledByTheRun", 60, {{"H_SUMAWPLAT", "55"}}, true, 1, "55.00"},
    {"ClosedOutsideTheRun", 51, {{"H_DATA", kDecember}, {"H_SUMAWPLAT", "77"}}, true, 1, "77.00"},
    {"ClosedWithoutATotal", 52, {{"H_DATA", kDecember}, {"H_SUMAWPLAT", "NULL"}}, true, 1, "0.00"},
    {"Open", 53, {{"H_DATA", kDecember}, {"H_OTWARTA", "1"}, {"H_SUMAWPLAT", "77"}}, true, 1, "40.00"},
    {"MissingAtTheSource", 54, {}, false, 1, "40.00"},
    {"AWarehouseDocument", 55, {{"H_DATA", kDecember}, {"H_TYP", "5"}, {"H_SUMAWPLAT", "77"}}, true, 1, "40.00"},
    {"AMarkedInvoice", 56, {{"H_DATA", kDecember}, {"H_X", "'#'"}, {"H_SUMAWPLAT", "77"}}, true, 1, "40.00"},
    {"TwoPaymentsClosedOutsideTheRun", 57, {{"H_DATA", kDecember}, {"H_SUMAWPLAT", "88"}}, true, 2, "88.00"},
};
// clang-format on

std::string PaymentCasesSource() {
  std::string sql;
  for (const PaymentCase& c : kPaymentCases) {
    if (c.source_header) sql += Header(c.document, c.header);
    for (int n = 1; n <= c.payments; ++n) sql += Line(c.document, -100 - n, {{"E_KOD", "''"}, {"E_CENAT", "10"}});
  }
  return sql;
}

class InvoicePayments : public InvoiceStages {
 protected:
  InvoicePayments() : InvoiceStages(PaymentCasesSource()) {
    std::vector<CrmInvoice> outside;
    for (const PaymentCase& c : kPaymentCases)
      if (c.document != 60) outside.push_back({100 + c.document, "2023-12-20", std::to_string(c.document)});
    run_.CrmSql(CrmInvoices(outside) + "UPDATE FAKHEAD SET WPLATA = 40");
  }
};

TEST_F(InvoicePayments, EachTakesTheTotalOfItsInvoiceOnlyWhenTheSourceHasItClosedAndTheRunDidNotHandleIt) {
  run_.Run();
  EXPECT_THAT(run_.Errors(), IsEmpty());
  EXPECT_THAT(PhaseLines(run_), Contains("  Nowych: 9, zaktualizowanych: 0, starych: 0, bez nagłówka: 0"));
  for (const PaymentCase& c : kPaymentCases) {
    const std::string invoice =
        fmt::format(" JOIN IMPEKSP K ON K.IDLICZ = {} AND K.IDTABELI = 4 WHERE K.IDOUT = '{}'", "F.ID", c.document);
    EXPECT_THAT(run_.Column("SELECT '' || CAST(F.WPLATA AS NUMERIC(9,2)) FROM FAKHEAD F" + invoice),
                ElementsAre(c.total))
        << c.name;
    EXPECT_THAT(run_.Column("SELECT COUNT(*) FROM FAKWPLATY W JOIN FAKHEAD F ON F.ID = W.IDHEAD" + invoice),
                ElementsAre(std::to_string(c.payments)))
        << c.name;
  }
}

// The source: two January documents and the newest one in February.
const std::string kMonths = Header(10, {}) + Header(11, {{"H_DATA", std::to_string(Day(2024, 1, 6))}}) +
                            Header(30, {{"H_TYP", "26"}, {"H_DATA", std::to_string(Day(2024, 2, 3))}});

class RemoveInvoices : public InvoiceStages {
 protected:
  explicit RemoveInvoices(const std::string& source = kMonths) : InvoiceStages(source) {
    // The headers would bring the moved document back into its month first.
    run_.CrmSql("INSERT INTO TEST_HOOKS (NAME, ORESULT, OMESSAGE) VALUES ('SP_ON_BEFORE_I_FAKHEAD', 1, '')");
    run_.CrmSql(CrmInvoices(kCrmInvoices));
  }

  std::vector<std::string> Lines() {
    return StageLines(PhaseLines(run_), "Rozpoczynam usuwanie faktur skasowanych lub zmodyfikowanych ...");
  }
  std::vector<std::int64_t> ProgressRanges() {
    std::vector<std::int64_t> ranges;
    for (const auto& m : run_.Messages())
      if (m.id == msg::kProgress && m.wparam == msg::kProgressRange) ranges.push_back(m.lparam);
    return ranges;
  }
  std::vector<std::string> Remaining() { return run_.Column("SELECT ID FROM FAKHEAD ORDER BY ID"); }
};

TEST_F(RemoveInvoices, DeletedAndMovedDocumentsOfTheComparedMonthsGo) {
  run_.Run();
  EXPECT_THAT(run_.Errors(), IsEmpty());
  EXPECT_THAT(Lines(), ElementsAre("Rozpoczynam usuwanie faktur skasowanych lub zmodyfikowanych ...",
                                   "Okres od: 2024.01 do: 2024.02", "Usunięto: 2", " "));
  EXPECT_THAT((std::vector<std::string>{"Rekordów do analizy za 2024.01: 2", "DEL:  2024.01/102/N102",
                                        "Rekordów do analizy za 2024.02: 1", "DEL:  2024.02/106/N106"}),
              IsSubsetOf(run_.LogLines()));
  EXPECT_THAT(DetailLines("DEL:"), ElementsAre("DEL:  2024.01/102/N102", "DEL:  2024.02/106/N106"));
  EXPECT_THAT(ProgressRanges(), Contains(2));
  EXPECT_THAT(Remaining(), ElementsAre("101", "103", "104", "105", "107", "108"));
  EXPECT_THAT(run_.Column("SELECT IDLICZ FROM IMPEKSP WHERE IDTABELI = 4 ORDER BY IDLICZ"),
              ElementsAre("101", "103", "104", "105", "107", "108"));
}

class RemoveInvoicesOfNoPeriod : public RemoveInvoices {
 protected:
  RemoveInvoicesOfNoPeriod() : RemoveInvoices(Header(10, {{"H_DATA", std::to_string(Day(2023, 12, 20))}})) {}
};

// The newest source document lies before the analysed period: no month is
// compared and the progress gets no range.
TEST_F(RemoveInvoicesOfNoPeriod, RemovesNothing) {
  run_.Run();
  EXPECT_THAT(Lines(), ElementsAre("Rozpoczynam usuwanie faktur skasowanych lub zmodyfikowanych ...",
                                   "Okres od: 2024.01 do: 2023.12", "Usunięto: 0", " "));
  EXPECT_THAT(ProgressRanges(), Not(Contains(testing::Le(0))));
  EXPECT_THAT(Remaining(), testing::SizeIs(kCrmInvoices.size()));
}

class RemoveInvoicesWithoutSource : public RemoveInvoices {
 protected:
  RemoveInvoicesWithoutSource() : RemoveInvoices("") {}
};

TEST_F(RemoveInvoicesWithoutSource, EndsTheEmptyPeriodAtTheZeroDate) {
  run_.Run();
  EXPECT_THAT(Lines(), ElementsAre("Rozpoczynam usuwanie faktur skasowanych lub zmodyfikowanych ...",
                                   "Okres od: 2024.01 do: 1899.12", "Usunięto: 0", " "));
  EXPECT_THAT(Remaining(), testing::SizeIs(kCrmInvoices.size()));
}

// February's source rows cannot be read (a key that does not fit its column
// breaks the server's answer off): that month removes nothing, January's
// removal stays.
class RemoveInvoicesWithABadMonth : public RemoveInvoices {
 protected:
  RemoveInvoicesWithABadMonth()
      : RemoveInvoices(kMonths + Header(31, {{"H_DATA", std::to_string(Day(2024, 2, 4))}}) +
                       "UPDATE TRANHEAD SET H_ID = 3000000000 WHERE H_ID = 31;\n") {}
};

TEST_F(RemoveInvoicesWithABadMonth, ReportsTheMonthAndRemovesNothingOfIt) {
  run_.Run();
  const std::vector<std::string> errors = run_.Errors();
  ASSERT_THAT(errors, testing::SizeIs(1));
  EXPECT_THAT(errors[0], testing::StartsWith("Wyjątek(1) 2024.02 : "));
  // A stopped run writes no count.
  EXPECT_THAT(Lines(), ElementsAre("Rozpoczynam usuwanie faktur skasowanych lub zmodyfikowanych ...",
                                   "Okres od: 2024.01 do: 2024.02"));
  EXPECT_THAT(DetailLines("DEL:"), ElementsAre("DEL:  2024.01/102/N102"));
  EXPECT_THAT(Remaining(), ElementsAre("101", "103", "104", "105", "106", "107", "108"));
  EXPECT_EQ(run_.EndReport(), 1);
}

}  // namespace
}  // namespace zv
