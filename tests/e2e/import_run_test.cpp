// Every way an import run ends, seen from the CRM (crmctl's output), in the
// run log left in the log directory and in the CRM database.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <set>

#include "platform/control_channel.h"
#include "platform/control_messages.h"
#include "tests/e2e/contractor_phase_lines.h"
#include "tests/e2e/import_run_fixture.h"

namespace zv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;

constexpr char kRunError[] = "Podczas pracy wystąpił wyjątek: \r\n";

// The run log's line naming the hook query that failed; the CRM never gets it.
std::string FailedHookLine(const std::string& procedure) {
  return "Błąd w poleceniu SQL: SELECT p.ORESULT, p.OMESSAGE FROM " + procedure + "(:AIDKONFIMPORT) p";
}

// The run's error text keeps only its own two line breaks: the server's
// message between them is on one line, and no statement follows.
void ExpectOneLineMessage(const std::string& error) {
  EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 2) << error;
  EXPECT_EQ(std::count(error.begin(), error.end(), '\r'), 2) << error;
  EXPECT_THAT(error, EndsWith("\r\nTargetDatabaseError"));
  EXPECT_THAT(error, Not(HasSubstr("SELECT")));
}

class RunEnds : public ImportRunTest {
 protected:
  // The status lines of the archiving of goods when the CRM holds no product
  // imported from the source: every source product is read, nothing archived.
  std::vector<std::string> ArchivingWithNothingMapped() {
    const std::string goods = SourceColumn("SELECT count(*) FROM MATERIA").at(0);
    return {"Analiza usuniętych towarów ...",
            "  Pobieranie towarów FPP ...",
            "    - otwieranie zapytania",
            "    <n> ms",
            "    - pobieranie danych",
            "    <n> ms",
            "    rekordów: " + goods,
            "    - przetwarzanie danych",
            "  Sortowanie wyników",
            "  <n> ms",
            "  Pobieranie towarów Telva ...",
            "    - otwieranie zapytania",
            "    <n> ms",
            "    - pobieranie danych",
            "    <n> ms",
            "    rekordów: 0",
            "  Przetwarzanie danych ...",
            "  Sortowanie wyników",
            "  <n> ms",
            "  Budowanie listy wspólnych towarów",
            "  <n> ms",
            "  Sortowanie wyników",
            "  <n> ms",
            "  Budowanie listy towarów do usunięcia",
            "  <n> ms",
            "  Usunięto: 0 towarów"};
  }
  // The contractors phase adding every contractor of the dataset, each with a
  // contact person when it names one or a phone.
  std::vector<std::string> ContractorsAllNew() {
    const int rows = std::stoi(SourceColumn("SELECT count(*) FROM KONTRAH").at(0));
    const int contacts = std::stoi(
        SourceColumn("SELECT count(*) FROM KONTRAH WHERE coalesce(K_OSOBA, '') <> '' OR coalesce(K_TEL, '') <> ''")
            .at(0));
    return ContractorPhaseLines({.rows = rows, .contractors = {.added = rows}, .contacts = {.added = contacts}});
  }
  // Through the lock procedure, as another CRM session would; its key is 42.
  void LockTheConfigurationForAnotherSession() {
    Sql("SET GENERATOR GEN_BLOKADY TO 41");
    Sql("EXECUTE BLOCK AS\n"
        "DECLARE k INTEGER; DECLARE s INTEGER; DECLARE o VARCHAR(121); DECLARE d TIMESTAMP; DECLARE p VARCHAR(250);\n"
        "BEGIN\n"
        "  EXECUTE PROCEDURE SP_ZALOZBLOKADE(100, " +
        std::to_string(kConfigurationKey) +
        ", 999) RETURNING_VALUES :k, :s, :o, :d, :p;\n"
        "END");
  }
  std::vector<std::string> HookCalls() { return db_.Column("SELECT NAME FROM TEST_HOOK_CALLS ORDER BY ID"); }
  std::vector<std::string> Locks() { return db_.Column("SELECT IDSESJI FROM BLOKADY"); }
};

TEST_F(RunEnds, RefusedWhenAnotherSessionHoldsTheLock) {
  Configure(true);
  LockTheConfigurationForAnotherSession();
  EXPECT_EQ(Run(), 2) << Output();
  const std::vector<std::string> log = {"Jest uruchomiony inny import. Proszę spróbować za chwilę.", "",
                                        "IMPORT PRZERWANY!", ""};
  EXPECT_EQ(Texts("status"), AsSent(log));
  EXPECT_THAT(Texts("start"), ElementsAre("lock key -42"));
  EXPECT_THAT(Texts("refused"), SizeIs(1));
  EXPECT_THAT(Texts("phase"), IsEmpty());
  EXPECT_THAT(Texts("end"), ElementsAre("1"));
  EXPECT_THAT(Texts("exit"), ElementsAre("0"));
  EXPECT_EQ(FinalLogLines(LogDir()), log);
  EXPECT_THAT(FileNames(LogDir()), SizeIs(1));
  // The other session's lock stays, and the configuration is not marked as run.
  EXPECT_THAT(Locks(), ElementsAre("999"));
  EXPECT_THAT(db_.Column("SELECT DATAOSTATNIEGO FROM KONFIMPORT"), ElementsAre(""));
  EXPECT_THAT(HookCalls(), IsEmpty());
}

TEST_F(RunEnds, QuietlyWhenTheConnectionTestFails) {
  DropSourceTable("grupy");
  Configure(true);
  EXPECT_EQ(Run(), 0) << Output();
  const auto statuses = Masked(Texts("status"));
  const auto header = Header();
  ASSERT_EQ(statuses.size(), header.size() + 1) << Output();
  EXPECT_EQ(std::vector(statuses.begin(), statuses.end() - 1), header);
  EXPECT_THAT(statuses.back(), StartsWith("Błąd podczas połączenia: \r\nBłąd systemowy: "));
  EXPECT_THAT(statuses.back(), HasSubstr("grupy"));
  EXPECT_THAT(Texts("phase"), IsEmpty());
  EXPECT_THAT(Texts("error"), IsEmpty());
  EXPECT_THAT(Texts("end"), ElementsAre("0"));
  // In the file the line break inside the status line starts a new line.
  auto log = FinalLogLines(LogDir());
  ASSERT_EQ(log.size(), statuses.size() + 1);
  EXPECT_EQ(log[log.size() - 2] + "\r\n" + log.back(), statuses.back());
  EXPECT_THAT(FileNames(LogDir()), SizeIs(1));
  EXPECT_THAT(HookCalls(), IsEmpty());
  EXPECT_THAT(Locks(), IsEmpty());
}

struct BeforeHookCase {
  const char* name;
  int result;
  const char* message;
  bool goes_on;
};

void PrintTo(const BeforeHookCase& c, std::ostream* os) { *os << c.name; }

class BeforeHookAnswer : public RunEnds, public ::testing::WithParamInterface<BeforeHookCase> {};

// Bit 0 of the answer decides; the run ends normally either way.
TEST_P(BeforeHookAnswer, DecidesWhetherThePhasesRun) {
  const auto& c = GetParam();
  Sql("INSERT INTO TEST_HOOKS (NAME, ORESULT, OMESSAGE) VALUES ('SP_ON_BEFORE_I', " + std::to_string(c.result) + ", '" +
      c.message + "')");
  Configure(false, import_bit::kArchiveGoods);
  EXPECT_EQ(Run(), 0) << Output();
  const std::string before = "Before: " + std::to_string(c.result) + " " + c.message;
  const auto head = Joined({Header(), {"Połączenie testowe ok."}, Settings(), {before}});
  if (c.goes_on) {
    EXPECT_EQ(Masked(Texts("status")), AsSent(Joined({head, ArchivingWithNothingMapped(), kSnapshot, kCompleted})));
    EXPECT_THAT(Texts("phase"), ElementsAre("502 goods", "0 all phases done"));
    EXPECT_THAT(HookCalls(), ElementsAre("SP_ON_BEFORE_I", "SP_ON_AFTER_I"));
  } else {
    EXPECT_EQ(Masked(Texts("status")), AsSent(head));
    EXPECT_THAT(Texts("phase"), IsEmpty());
    EXPECT_THAT(HookCalls(), ElementsAre("SP_ON_BEFORE_I"));
  }
  EXPECT_THAT(Texts("end"), ElementsAre("0"));
  // Without detailed logging no run log stays.
  EXPECT_THAT(FileNames(LogDir()), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Hooks, BeforeHookAnswer,
                         ::testing::Values(BeforeHookCase{"SkipWithBitZero", 3, "Pomiń import", false},
                                           BeforeHookCase{"GoOnWithoutBitZero", 2, "Dalej", true}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

struct StopCase {
  const char* name;
  std::int32_t import_options;
  std::vector<std::string> phases;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopRequest : public RunEnds, public ::testing::WithParamInterface<StopCase> {};

// The stop request arrives while the snapshot after the first phase reports
// the run time: the next phase code goes out, then the run stops.
TEST_P(StopRequest, EndsTheRunAtThePhaseBoundary) {
  Configure(true, GetParam().import_options);
  EXPECT_EQ(Run({"--stop-on-status", "Czas pracy importu: "}), 1) << Output();
  const auto snapshot = Joined(
      {Header(), {"Połączenie testowe ok."}, Settings(), {"Before: 0 "}, ArchivingWithNothingMapped(), kSnapshot});
  const auto log = Joined({snapshot, kInterrupted});
  EXPECT_EQ(Masked(Texts("status")), AsSent(log));
  EXPECT_THAT(Texts("sent"), testing::Contains("0x404 result 0"));
  std::vector<std::string> phases;
  for (const auto& text : Texts("phase")) phases.push_back(text.substr(0, text.find(' ')));
  EXPECT_EQ(phases, GetParam().phases);
  EXPECT_THAT(Texts("end"), ElementsAre("1"));
  // The snapshot of an interrupted run stays beside the final log.
  EXPECT_EQ(Masked(ReadCrLfLines(LogDir() / "FPPCS_PRACUJE.log")), snapshot);
  EXPECT_EQ(FinalLogLines(LogDir()), log);
  EXPECT_THAT(FileNames(LogDir()), SizeIs(2));
  EXPECT_THAT(HookCalls(), ElementsAre("SP_ON_BEFORE_I"));
  EXPECT_THAT(Locks(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Phases, StopRequest,
    ::testing::Values(StopCase{"BeforeTheNextPhase", import_bit::kArchiveGoods | import_bit::kGoods, {"502", "502"}},
                      StopCase{"AfterTheLastPhase", import_bit::kArchiveGoods, {"502", "0"}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(RunEnds, InterruptedByAnErrorAfterThePhases) {
  Sql("INSERT INTO TEST_HOOKS (NAME, OMESSAGE, RAISE_ERROR) VALUES ('SP_ON_AFTER_I', 'Błąd haka', 1)");
  Configure(true, import_bit::kArchiveGoods);
  EXPECT_EQ(Run(), 1) << Output();
  const auto snapshot = Joined(
      {Header(), {"Połączenie testowe ok."}, Settings(), {"Before: 0 "}, ArchivingWithNothingMapped(), kSnapshot});
  const auto log = Joined({snapshot, {""}, kInterrupted});
  EXPECT_EQ(Masked(Texts("status")), AsSent(log));
  const auto errors = Texts("error");
  ASSERT_THAT(errors, SizeIs(1));
  EXPECT_THAT(errors[0], StartsWith(kRunError));
  EXPECT_THAT(errors[0], HasSubstr("Błąd haka"));
  ExpectOneLineMessage(errors[0]);
  EXPECT_THAT(Texts("phase"), ElementsAre("502 goods"));
  EXPECT_THAT(Texts("end"), ElementsAre("1"));
  EXPECT_EQ(Masked(ReadCrLfLines(LogDir() / "FPPCS_PRACUJE.log")), snapshot);
  EXPECT_EQ(FinalLogLines(LogDir()), Joined({snapshot, {"", FailedHookLine("SP_ON_AFTER_I")}, kInterrupted}));
  EXPECT_THAT(FileNames(LogDir()), SizeIs(2));
  EXPECT_THAT(HookCalls(), ElementsAre("SP_ON_BEFORE_I"));
}

// The error is the CRM's to hear, but no phase ran: the run is not interrupted.
TEST_F(RunEnds, NormallyWithTheErrorOfTheBeforeHookReported) {
  Sql("INSERT INTO TEST_HOOKS (NAME, OMESSAGE, RAISE_ERROR) VALUES ('SP_ON_BEFORE_I', 'Błąd przed importem', 1)");
  Configure(true, import_bit::kArchiveGoods);
  EXPECT_EQ(Run(), 0) << Output();
  const auto log = Joined({Header(), {"Połączenie testowe ok."}, Settings()});
  EXPECT_EQ(Masked(Texts("status")), AsSent(log));
  const auto errors = Texts("error");
  ASSERT_THAT(errors, SizeIs(1));
  EXPECT_THAT(errors[0], StartsWith(kRunError));
  EXPECT_THAT(errors[0], HasSubstr("Błąd przed importem"));
  ExpectOneLineMessage(errors[0]);
  EXPECT_THAT(Texts("phase"), IsEmpty());
  EXPECT_THAT(Texts("end"), ElementsAre("0"));
  EXPECT_EQ(FinalLogLines(LogDir()), Joined({log, {FailedHookLine("SP_ON_BEFORE_I")}}));
  EXPECT_THAT(FileNames(LogDir()), SizeIs(1));
  EXPECT_THAT(HookCalls(), IsEmpty());
  EXPECT_THAT(Locks(), IsEmpty());
}

class CompletedRun : public RunEnds, public ::testing::WithParamInterface<bool> {};

TEST_P(CompletedRun, WithNoKindOfDataEnabled) {
  const bool detailed = GetParam();
  Configure(detailed, 0, detailed ? std::optional<std::string>("2024-03-01 08:00:00") : std::nullopt);
  EXPECT_EQ(Run(), 0) << Output();
  const auto log = Joined({Header(), {"Połączenie testowe ok."}, Settings(), {"Before: 0 "}, kCompleted});
  EXPECT_EQ(Masked(Texts("status")), AsSent(log));
  EXPECT_THAT(Texts("phase"), ElementsAre("0 all phases done"));
  EXPECT_THAT(Texts("error"), IsEmpty());
  EXPECT_THAT(Texts("end"), ElementsAre("0"));
  EXPECT_THAT(Texts("exit"), ElementsAre("0"));
  if (detailed) {
    EXPECT_EQ(FinalLogLines(LogDir()), log);
    EXPECT_THAT(FileNames(LogDir()), SizeIs(1));
  } else {
    EXPECT_THAT(FileNames(LogDir()), IsEmpty());
  }
  EXPECT_THAT(HookCalls(), ElementsAre("SP_ON_BEFORE_I", "SP_ON_AFTER_I"));
  // The close released the lock and marked the configuration as run.
  EXPECT_THAT(Locks(), IsEmpty());
  EXPECT_THAT(db_.Column("SELECT DATAOSTATNIEGO FROM KONFIMPORT"), ElementsAre(testing::Not(IsEmpty())));
}

INSTANTIATE_TEST_SUITE_P(Log, CompletedRun, ::testing::Values(false, true),
                         [](const auto& test_case) { return test_case.param ? "Detailed" : "Plain"; });

TEST_F(RunEnds, CompletedWithEveryPhaseInItsOrder) {
  Configure(true, import_bit::kGoods | import_bit::kContractors | import_bit::kContacts | import_bit::kInvoices |
                      import_bit::kWarehouse | import_bit::kArchiveGoods);
  EXPECT_EQ(Run(), 0) << Output();
  // Each phase code comes right before its phase, and a snapshot right after
  // it; the archiving of goods comes first, then the goods, the contractors
  // (their lines in full), then the trade documents and the warehouse, whose
  // own tests look at their lines.
  const int goods = std::stoi(SourceColumn("SELECT count(*) FROM MATERIA").at(0));
  const std::vector<std::vector<std::string>> phase_lines = {
      ArchivingWithNothingMapped(), GoodsPhaseLines({{goods, {.added = goods}}}, {.added = goods}),
      ContractorsAllNew()};
  std::vector<std::string> events = {"status: Before: 0 "};
  std::vector<std::string> log = Joined({Header(), {"Połączenie testowe ok."}, Settings(), {"Before: 0 "}});
  for (std::size_t phase = 0; phase < phase_lines.size(); ++phase) {
    events.push_back(phase < 2 ? "phase: 502" : "phase: 503");
    for (const auto& line : AsSent(phase_lines[phase])) events.push_back("status: " + line);
    // In the file a line break inside a status line starts a line.
    const auto in_file = FileLines(phase_lines[phase]);
    log.insert(log.end(), in_file.begin(), in_file.end());
    events.insert(events.end(), {"status: Czas pracy importu: <czas>", "status:  "});
    log.insert(log.end(), kSnapshot.begin(), kSnapshot.end());
  }
  events.push_back("phase: 516");
  const std::vector<std::string> snapshot = {"status: Czas pracy importu: <czas>", "status:  "};
  const auto all = WithoutRates(Events({"status", "phase"}), "status: ");
  const auto before = std::find(all.begin(), all.end(), "status: Before: 0 ");
  ASSERT_NE(before, all.end()) << Output();
  ASSERT_GE(all.end() - before, static_cast<std::ptrdiff_t>(events.size()));
  EXPECT_EQ(std::vector(before, before + static_cast<std::ptrdiff_t>(events.size())), events) << Output();
  std::vector<std::string> codes;
  for (auto event = before + 1; event != all.end(); ++event) {
    if (!event->starts_with("phase: ")) continue;
    codes.push_back(*event);
    if (codes.size() > 1 && *event != "phase: 0") {
      EXPECT_EQ(std::vector(event - 2, event), snapshot) << "before " << *event;
    }
  }
  EXPECT_THAT(codes, ElementsAre("phase: 502", "phase: 502", "phase: 503", "phase: 516", "phase: 516", "phase: 517",
                                 "phase: 530", "phase: 533", "phase: 532", "phase: 533", "phase: 0"));
  std::vector<std::string> closing = snapshot;
  for (const auto& line : AsSent(kCompleted)) closing.push_back("status: " + line);
  closing.push_back("phase: 0");
  EXPECT_EQ(std::vector(all.end() - static_cast<std::ptrdiff_t>(closing.size()), all.end()), closing);

  // The lines of each product and each contractor are their phases' own
  // tests' business.
  static const std::set<std::string> kDetailHeads = {"Akcja Nazwa NumerDokZew", "Akcja Knt_Nazwa id Knt_KntId"};
  std::vector<std::string> status_lines;
  for (const auto& line : WithoutRates(FinalLogLines(LogDir())))
    if (!line.starts_with("TW ") && !line.starts_with("KH ") && !line.starts_with("KO ") &&
        !line.starts_with("ODRZUT: ") && !kDetailHeads.contains(line))
      status_lines.push_back(line);
  ASSERT_GE(status_lines.size(), log.size() + kCompleted.size());
  EXPECT_EQ(std::vector(status_lines.begin(), status_lines.begin() + static_cast<std::ptrdiff_t>(log.size())), log);
  EXPECT_EQ(std::count(status_lines.begin(), status_lines.end(), kSnapshot[0]), 10);
  EXPECT_EQ(std::vector(status_lines.end() - static_cast<std::ptrdiff_t>(kCompleted.size()), status_lines.end()),
            kCompleted);
  // The snapshot of a run that was not interrupted goes.
  EXPECT_THAT(FileNames(LogDir()), SizeIs(1));
}

// Goods deleted at the source are archived in the CRM by the first run that
// sees them gone, and only when every key-map row of theirs is this source's.
TEST_F(RunEnds, GoodsRemovedAtTheSourceAreArchivedOnce) {
  Configure(true, import_bit::kArchiveGoods);
  const std::string kept = SourceColumn("SELECT M_KOD FROM MATERIA ORDER BY M_KOD LIMIT 1").at(0);
  // 1 still at the source, 2 gone, 3 gone but also another system's, 4 gone
  // but of another data version; the configuration's data version is 3.
  for (int id = 1; id <= 4; ++id)
    Sql("INSERT INTO TOWARY (ID, SKROTNAZWY) VALUES (" + std::to_string(id) + ", 'T" + std::to_string(id) + "')");
  const auto map = [&](int id, const std::string& code, int system, int version) {
    Sql("INSERT INTO IMPEKSP (IDTABELI, IDLICZ, IDOUT, IDSYSTEMOUT, IDTABELIOUT, WERSJAZRODLA) VALUES (42, " +
        std::to_string(id) + ", '" + code + "', " + std::to_string(system) + ", 42, " + std::to_string(version) + ")");
  };
  map(1, kept, 7, 3);
  map(2, "ZNIKNĄŁ-2", 7, 3);
  map(3, "ZNIKNĄŁ-3", 7, 3);
  map(3, "ZNIKNĄŁ-3", 8, 3);
  map(4, "ZNIKNĄŁ-4", 7, 2);
  EXPECT_EQ(Run(), 0) << Output();
  EXPECT_THAT(Masked(Texts("status")), testing::Contains("  Usunięto: 1 towarów"));
  EXPECT_THAT(FinalLogLines(LogDir()), testing::Contains("    Usuwam: 2"));
  EXPECT_THAT(db_.Column("SELECT ID || ':' || ARC FROM TOWARY ORDER BY ID"), ElementsAre("1:0", "2:1", "3:0", "4:0"));
  EXPECT_THAT(Texts("error"), IsEmpty());

  // Archived once: the next run no longer lists it.
  Sql("DELETE FROM KONFIMPORT");
  Configure(true, import_bit::kArchiveGoods);
  EXPECT_EQ(Run(), 0) << Output();
  EXPECT_THAT(Masked(Texts("status")), testing::Contains("  Usunięto: 0 towarów"));
  EXPECT_THAT(db_.Column("SELECT ID || ':' || ARC FROM TOWARY ORDER BY ID"), ElementsAre("1:0", "2:1", "3:0", "4:0"));
}

// The CRM (or a service manager) may end the importer with a signal at any
// time; the Firebird client catches SIGTERM for itself, which must not keep an
// attached importer alive.
TEST_F(ImportRunTest, TerminationSignalEndsAnAttachedImporter) {
  Configure(false);
  const std::string id = UniqueId("signal");
  auto importer = LaunchImporter(id);
  const auto window = WaitForWindow(std::string(ZEVAZAV_BIN) + "#" + id, std::chrono::seconds(10));
  ASSERT_NE(window, 0) << importer->Stderr();
  EXPECT_EQ(platform::SendMessage(window, msg::kConfigure, 1, kConfigurationKey), 0);  // uses the connection
  importer->Signal(SIGTERM);
  const auto code = importer->WaitExit(std::chrono::seconds(10));
  ASSERT_TRUE(code.has_value()) << "the importer ignored SIGTERM";
  EXPECT_EQ(*code, 128 + SIGTERM);
}

}  // namespace
}  // namespace zv::test
