// The per-phase numbers crmctl gathers from a run's status lines, and their table.
#include "tools/crmctl/run_summary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <variant>

namespace zv::crmctl {

// Lets gtest print a row readably when an expectation fails; every unset optional prints as "-" so
// a missing counter is told apart from a zero.
void PrintTo(const PhaseTotals& p, std::ostream* os) {
  const auto n = [](const std::optional<std::int64_t>& v) { return v ? std::to_string(*v) : std::string("-"); };
  *os << "{" << p.name << " new " << n(p.added) << " unchanged " << n(p.unchanged) << " updated " << n(p.updated)
      << " removed " << n(p.removed) << " rejected " << n(p.rejected) << " rate " << n(p.rows_per_second) << " ms "
      << (p.elapsed ? std::to_string(p.elapsed->count()) : "-") << "}";
}

namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;

// A status line, a phase code, or the end of the run, at a time in ms.
struct Status {
  // The line as the run sent it, CRLF breaks included.
  std::string text;
  // Time of the event in ms; the expected elapsed times are differences of these values.
  int at = 0;
};
struct PhaseCode {
  std::int64_t code = 0;
  int at = 0;
};
struct EndOfRun {
  int at = 0;
};
using Event = std::variant<Status, PhaseCode, EndOfRun>;

struct SummaryCase {
  const char* name;
  std::vector<Event> events;
  std::vector<PhaseTotals> expected;
};

// Only the case name is printed, so a failing case is named without dumping its events.
void PrintTo(const SummaryCase& c, std::ostream* os) { *os << c.name; }

// A row with counters; -1 stands for a counter the phase never reported.
PhaseTotals Row(std::string name, std::array<std::int64_t, 5> counters, std::optional<std::int64_t> rate,
                std::optional<int> elapsed_ms) {
  // A negative counter becomes an unset optional, so Row("goods", {30, 4, 2, -1, 1}, ...) leaves
  // removed unset while the other four hold values.
  const auto value = [](std::int64_t v) { return v < 0 ? std::nullopt : std::optional<std::int64_t>(v); };
  PhaseTotals row;
  row.name = std::move(name);
  // The array order is added, unchanged, updated, removed, rejected, matching the table's columns.
  row.added = value(counters[0]);
  row.unchanged = value(counters[1]);
  row.updated = value(counters[2]);
  row.removed = value(counters[3]);
  row.rejected = value(counters[4]);
  row.rows_per_second = rate;
  // An unset elapsed_ms leaves elapsed unset, as for a phase that no end line ever closed.
  if (elapsed_ms) row.elapsed = milliseconds(*elapsed_ms);
  return row;
}

// In the cases this line closes the open phase. The elapsed time comes from the event times, not
// from the text: goods opens at 10 and this line comes at 1010, giving 1000 ms rather than the
// 1.250 s written in it.
constexpr const char* kRunTime = "Czas pracy importu: 00:00:01.250";

class RunSummaryTest : public ::testing::TestWithParam<SummaryCase> {};

// Replays each case's events in order, sending each kind of event to its own RunSummary method.
TEST_P(RunSummaryTest, GathersEachPhase) {
  RunSummary summary;
  for (const Event& event : GetParam().events) {
    if (const auto* s = std::get_if<Status>(&event)) summary.Status(s->text, milliseconds(s->at));
    if (const auto* p = std::get_if<PhaseCode>(&event)) summary.Phase(p->code, milliseconds(p->at));
    if (const auto* e = std::get_if<EndOfRun>(&event)) summary.End(milliseconds(e->at));
  }
  // Compares the whole list, so an extra or missing phase fails as well as a wrong counter.
  EXPECT_EQ(summary.Phases(), GetParam().expected);
}

// In goods, only the two-space summary counts; the four-space page lines are ignored. Rejections
// add up across their words: contractors 1 + 2 = 3, invoice headers 3 + 1 = 4, warehouse items 4 +
// 5 = 9. Removal phases set only removed. Contact persons carry neither rate nor time. A counter
// line before any phase, or after the end line, is not counted. Each test is named after its
// case's name.
INSTANTIATE_TEST_SUITE_P(
    Phases, RunSummaryTest,
    ::testing::Values(
        SummaryCase{"GoodsTotalsNotItsPages",
                    {PhaseCode{502, 0}, Status{"Import towarów...", 10}, Status{"Before: 0 ", 11},
                     Status{"    - otwieranie zapytania", 12}, Status{"    rekordów: 4", 13},
                     Status{"    Nowych: 3, starych: 0, odrzutow: 1, zaktualizowanych: 0", 14},
                     Status{"    4000 dokumentów/s", 15}, Status{"After: 0 ", 16},
                     Status{"  Nowych: 30, starych: 4, odrzutow: 1, zaktualizowanych: 2", 17},
                     Status{"  1234 dokumentów/s", 18}, Status{" ", 19}, Status{kRunTime, 1010}},
                    {Row("goods", {30, 4, 2, -1, 1}, 1234, 1000)}},
        SummaryCase{"ContractorsWithTheirContactPersons",
                    {Status{"Import kontrahentów i osób kontaktowych...", 0}, Status{"Sposób łączenia:", 1},
                     Status{"  Kontrahenci:\r\n  Nowych: 5\r\n, starych: 1\r\n, zaktualizowanych: 2\r\n, błędnych, za "
                            "dużo rekordów odpowiadających: 1\r\n, błędnych, inny kontrahent ma ten sam skrót: 2",
                            2},
                     Status{"  Osoby kontaktowe\r\n  Nowych: 7\r\n, starych: 0\r\n, zaktualizowanych: 1\r\n, błędnych, "
                            "za dużo rekordów odpowiadających: 0",
                            3},
                     Status{"  99 dokumentów/s", 4}, Status{kRunTime, 500}},
                    {Row("contractors", {5, 1, 2, -1, 3}, 99, 500), Row("contact persons", {7, 0, 1, -1, 0}, {}, {})}},
        SummaryCase{
            "InvoicesItemsAndPaymentsWithTheirOwnWords",
            {PhaseCode{516, 0}, Status{"Import nagłówków faktur...", 0},
             Status{"  Nowych: 10, bez zmian: 2, zaktualizowanych: 1, brak kontrahenta: 3, "
                    "nieobsługiwany typ: 1",
                    5},
             Status{kRunTime, 100}, Status{"Import elementów faktur...", 100},
             Status{"  Nowych: 40, zaktualizowanych: 0, starych: 6, brak nagłówka: 1, brak towaru: 2", 150},
             Status{kRunTime, 300}, PhaseCode{517, 300}, Status{"Import zapisów księgowych do faktur...", 300},
             Status{"  Nowych: 4, zaktualizowanych: 0, starych: 1, bez nagłówka: 2", 310}, Status{kRunTime, 320}},
            {Row("invoice headers", {10, 2, 1, -1, 4}, {}, 100), Row("invoice items", {40, 6, 0, -1, 3}, {}, 200),
             Row("invoice payments", {4, 1, 0, -1, 2}, {}, 20)}},
        SummaryCase{
            "RemovalsCountWhatTheyRemoved",
            {Status{"Analiza usuniętych towarów ...", 0}, Status{"  Pobieranie towarów FPP ...", 1},
             Status{"    12 ms", 2}, Status{"  Usunięto: 2 towarów", 3}, Status{kRunTime, 40},
             Status{"Rozpoczynam usuwanie faktur skasowanych lub zmodyfikowanych ...", 40},
             Status{"Okres od: 2024-01 do: 2024-12", 41}, Status{"Usunięto: 3", 42}, Status{" ", 43},
             Status{kRunTime, 60}, Status{"Analiza usuniętych pozycji dokumentów magazynowych ...", 60},
             Status{"  Usunięto: 0 pozycji", 61}, Status{kRunTime, 70}},
            {Row("archiving goods", {-1, -1, -1, 2, -1}, {}, 40), Row("removing invoices", {-1, -1, -1, 3, -1}, {}, 20),
             Row("removing warehouse items", {-1, -1, -1, 0, -1}, {}, 10)}},
        SummaryCase{
            "WarehouseDocuments",
            {Status{"Import nagłówków dokumentów magazynowych...", 0},
             Status{"  Nowych: 8, bez zmian: 0, zaktualizowanych: 0, brak kontrahenta: 0, nieobsługiwany typ: 1", 1},
             Status{kRunTime, 5}, Status{"Import pozycji dokumentów magazynowych...", 5},
             Status{"  Nowych: 1, starych: 2, zaktualizowanych: 3, pominięto: 4, brak nagłówka: 5", 6},
             Status{"  17 dokumentów/s", 7}, Status{kRunTime, 9}},
            {Row("warehouse headers", {8, 0, 0, -1, 1}, {}, 5), Row("warehouse items", {1, 2, 3, -1, 9}, 17, 4)}},
        SummaryCase{
            "LinesOutsideAPhaseAreNotCounted",
            {Status{"  Nowych: 1, starych: 1, odrzutow: 0, zaktualizowanych: 0", 0}, Status{"Import towarów...", 1},
             Status{kRunTime, 2}, Status{"  Nowych: 9, starych: 9, odrzutow: 9, zaktualizowanych: 9", 3},
             Status{"  5 dokumentów/s", 4}},
            {Row("goods", {-1, -1, -1, -1, -1}, {}, 1)}},
        SummaryCase{"APhaseCodeOrTheEndClosesAPhaseLeftOpen",
                    {Status{"Import nagłówków faktur...", 100}, PhaseCode{517, 250},
                     Status{"Import zapisów księgowych do faktur...", 260}, EndOfRun{400}, PhaseCode{0, 500}},
                    {Row("invoice headers", {-1, -1, -1, -1, -1}, {}, 150),
                     Row("invoice payments", {-1, -1, -1, -1, -1}, {}, 140)}},
        SummaryCase{"AllPhasesDoneClosesTheLast",
                    {Status{"Import pozycji dokumentów magazynowych...", 10}, PhaseCode{0, 30}},
                    {Row("warehouse items", {-1, -1, -1, -1, -1}, {}, 20)}},
        SummaryCase{"AnOpeningLineMustBeWhole",
                    {Status{"Import towarów... ", 0}, Status{"  Import towarów...", 1}, Status{"Import", 2}},
                    {}},
        SummaryCase{"RateLinesOnlyWithTwoSpacesAndDigits",
                    {Status{"Import towarów...", 0}, Status{"    300 dokumentów/s", 1}, Status{" 300 dokumentów/s", 2},
                     Status{"  3x0 dokumentów/s", 3}, Status{"  dokumentów/s", 4}, Status{kRunTime, 5}},
                    {Row("goods", {-1, -1, -1, -1, -1}, {}, 5)}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// Status returns true only for a line that opens a phase. CurrentPhase names the phase that is
// open, and nothing once the end line has closed it.
TEST(RunSummaryCurrentPhase, IsTheOpenPhaseAndOpeningIsTold) {
  RunSummary summary;
  // A line before any phase opens nothing, and no phase is current.
  EXPECT_FALSE(summary.Status("Testowanie połączenia z bazą:", milliseconds(0)));
  EXPECT_EQ(summary.CurrentPhase(), std::nullopt);
  EXPECT_TRUE(summary.Status("Import kontrahentów i osób kontaktowych...", milliseconds(1)));
  // A counts block sent inside the phase is not an opening line, even though it names contact
  // persons; the current phase stays contractors.
  EXPECT_FALSE(summary.Status("  Osoby kontaktowe\r\n  Nowych: 1", milliseconds(2)));
  EXPECT_EQ(summary.CurrentPhase(), "contractors");
  // The end line closes the phase, so no phase is current afterwards.
  summary.Status(kRunTime, milliseconds(3));
  EXPECT_EQ(summary.CurrentPhase(), std::nullopt);
}

// Numbers are right-aligned under their headers, and an unset value shows as "-". Time is in
// seconds with one decimal: 2345 ms gives "2.3 s" and 60 ms gives "0.1 s". The first column widens
// to the longest phase name.
TEST(SummaryTable, AlignsTheNumbersAndShowsWhatIsMissing) {
  EXPECT_THAT(
      SummaryTable({Row("goods", {3000, 0, 12, -1, 1}, 15234, 2345),
                    Row("removing warehouse items", {-1, -1, -1, 4, -1}, {}, 60),
                    Row("contact persons", {7, 0, 0, -1, 0}, {}, {})}),
      ElementsAre("phase                         new  unchanged  updated  removed  rejected   rows/s      time",
                  "goods                        3000          0       12        -         1    15234     2.3 s",
                  "removing warehouse items        -          -        -        4         -        -     0.1 s",
                  "contact persons                 7          0        0        -         0        -         -"));
}

// With no rows only the header is left, and its first column is narrower than when "removing
// warehouse items" has to fit.
TEST(SummaryTable, OfNoPhasesIsItsHeader) {
  EXPECT_THAT(SummaryTable({}),
              ElementsAre("phase      new  unchanged  updated  removed  rejected   rows/s      time"));
}

}  // namespace
}  // namespace zv::crmctl
