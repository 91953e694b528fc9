// What production does to an importer that a CRM starts unattended: the CRM
// going away, another session's lock, two importers at once, the log
// directory taken away, stop requests at every point, the CRM's database
// server and the source failing in the middle of a phase. Each fault ends in
// an end report (when someone is left to hear it), the process ends when it
// should, and a later run leaves the CRM as an undisturbed run does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <chrono>
#include <future>
#include <regex>
#include <thread>

#include "platform/control_channel.h"
#include "platform/control_messages.h"
#include "tests/e2e/fault_run_fixture.h"
#include "tests/support/hook_gate.h"
#include "tests/support/own_firebird_server.h"
#include "tests/support/sealed_directory.h"
#include "tests/support/tcp_relay.h"

namespace zv::test {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::EndsWith;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;

constexpr auto kPatience = std::chrono::seconds(60);
constexpr char kRefusal[] = "Jest uruchomiony inny import. Proszę spróbować za chwilę.";

template <class T>
std::vector<T> Tail(const std::vector<T>& all, std::size_t n) {
  return std::vector<T>(all.end() - static_cast<std::ptrdiff_t>(std::min(n, all.size())), all.end());
}

// The exit code of a process this one adopted as a subreaper; none when
// it does not end in time.
std::optional<int> WaitForAdoptedExit(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The lines with the settings line naming the log directory masked: the
// undisturbed run of the reference database logs elsewhere.
std::vector<std::string> WithoutLogDirectory(std::vector<std::string> lines) {
  for (auto& line : lines)
    if (line.starts_with("- katalog na logi: ")) line = "- katalog na logi: <logi>";
  return lines;
}

// The first number after `prefix` in a text; none before it appears.
std::optional<long> NumberAfter(const std::string& text, const std::string& prefix) {
  const auto at = text.find(prefix);
  if (at == std::string::npos) return std::nullopt;
  return std::stol(text.substr(at + prefix.size()));
}

class Faults : public FaultRunTest {
 protected:
  // Goods in the CRM as an earlier run left them: 1 still at the source,
  // 2 gone (the archiving archives it), 3 gone but also another system's.
  void GoodsOfAnEarlierRun() {
    const std::string kept = SourceColumn("SELECT M_KOD FROM MATERIA ORDER BY M_KOD LIMIT 1").at(0);
    CrmRows(
        "INSERT INTO TOWARY (ID, SKROTNAZWY) VALUES (1, 'T1')\n^\n"
        "INSERT INTO TOWARY (ID, SKROTNAZWY) VALUES (2, 'T2')\n^\n"
        "INSERT INTO TOWARY (ID, SKROTNAZWY) VALUES (3, 'T3')\n^\n"
        "INSERT INTO IMPEKSP (IDTABELI, IDLICZ, IDOUT, IDSYSTEMOUT, IDTABELIOUT, WERSJAZRODLA) "
        "VALUES (42, 1, '" +
        kept +
        "', 7, 42, 3)\n^\n"
        "INSERT INTO IMPEKSP (IDTABELI, IDLICZ, IDOUT, IDSYSTEMOUT, IDTABELIOUT, WERSJAZRODLA) "
        "VALUES (42, 2, 'ZNIKNĄŁ-2', 7, 42, 3)\n^\n"
        "INSERT INTO IMPEKSP (IDTABELI, IDLICZ, IDOUT, IDSYSTEMOUT, IDTABELIOUT, WERSJAZRODLA) "
        "VALUES (42, 3, 'ZNIKNĄŁ-3', 8, 42, 3)\n^\n"
        // Products the goods phase adds get the ids after these.
        "SET GENERATOR GEN_TOWARY TO 3");
  }
  // The configuration's source reached through `relay` instead of directly.
  void SourceThrough(const TcpRelay& relay) {
    Sql("UPDATE KONFIMPORT SET SERWER = '" + Source().ConnectionStringVia(relay.Port()) + "'");
  }
  void SourceDirect() { Sql("UPDATE KONFIMPORT SET SERWER = '" + Source().ConnectionString() + "'"); }
  std::vector<std::string> Archived() { return db_.Column("SELECT ID FROM TOWARY WHERE ARC <> 0 ORDER BY ID"); }
  std::vector<std::string> Locks() { return db_.Column("SELECT IDSESJI FROM BLOKADY ORDER BY IDSESJI"); }
  // Whether a close marked the configuration's run finished (DATAOSTATNIEGO,
  // empty in the configuration as written).
  bool MarkedFinished() { return !db_.Column("SELECT DATAOSTATNIEGO FROM KONFIMPORT").at(0).empty(); }
  int BeforeHookCalls() {
    return static_cast<int>(db_.Integer("SELECT COUNT(*) FROM TEST_HOOK_CALLS WHERE NAME = 'SP_ON_BEFORE_I'"));
  }
  // A later run, driven by crmctl as the CRM does, completes and leaves the
  // CRM as an undisturbed run.
  void LaterRunCompletesAsAnUndisturbedOne() {
    EXPECT_EQ(Run(), 0) << Output();
    EXPECT_THAT(Texts("end"), ElementsAre("0"));
    EXPECT_THAT(Texts("status"), Contains("Cały import zakończony pomyślnie!"));
    const auto contents = Contents();
    EXPECT_EQ(contents, UndisturbedContents());
  }
};

// The CRM process is killed while the run waits in its before-hook. The
// importer finds its reply window gone, stops the run, writes its run log,
// releases its lock, marks the configuration as a close does and ends.
TEST_F(Faults, CrmKilledDuringTheRun) {
  Configure(true, import_bit::kArchiveGoods);
  GoodsOfAnEarlierRun();
  HookGate gate(db_, "SP_ON_BEFORE_I");
  // The importer, orphaned by crmctl's death, becomes this process's child.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  auto crmctl = StartCrmctl();
  std::optional<long> importer;
  ASSERT_TRUE(WaitUntil(
      [&] {
        const std::string output = crmctl->Stdout();
        importer = NumberAfter(output, "launch: pid ");
        return importer && output.find("status: - domyślny magazyn") != std::string::npos;
      },
      kPatience))
      << crmctl->Stdout();
  ASSERT_THAT(Locks(), ElementsAre("1"));
  crmctl->Signal(SIGKILL);
  crmctl->WaitExit(kPatience);
  gate.Release();

  EXPECT_EQ(WaitForAdoptedExit(static_cast<pid_t>(*importer), kPatience), 0);
  EXPECT_THAT(Locks(), IsEmpty());
  EXPECT_TRUE(MarkedFinished());
  EXPECT_THAT(Tail(FinalLogLines(LogDir()), 4), ElementsAre("Before: 0 ", "", "IMPORT PRZERWANY!", ""));
  EXPECT_THAT(Archived(), IsEmpty());
  LaterRunCompletesAsAnUndisturbedOne();
}

// Another CRM session holds the configuration's lock: the start is refused
// and nothing is imported. Once that session lets go, a run completes.
TEST_F(Faults, LockOfAnotherSessionRefusesTheStartAndNothingIsImported) {
  Configure(true, import_bit::kArchiveGoods);
  GoodsOfAnEarlierRun();
  Sql("EXECUTE BLOCK AS\n"
      "DECLARE k INTEGER; DECLARE s INTEGER; DECLARE o VARCHAR(121); DECLARE d TIMESTAMP; DECLARE p VARCHAR(250);\n"
      "BEGIN\n"
      "  EXECUTE PROCEDURE SP_ZALOZBLOKADE(100, " +
      std::to_string(kConfigurationKey) +
      ", 999) RETURNING_VALUES :k, :s, :o, :d, :p;\n"
      "END");
  EXPECT_EQ(Run(), 2) << Output();
  EXPECT_THAT(Texts("refused"), SizeIs(1));
  EXPECT_THAT(Texts("end"), ElementsAre("1"));
  EXPECT_THAT(Texts("phase"), IsEmpty());
  EXPECT_EQ(BeforeHookCalls(), 0);
  EXPECT_THAT(Archived(), IsEmpty());
  EXPECT_THAT(Locks(), ElementsAre("999"));
  Sql("DELETE FROM BLOKADY");
  LaterRunCompletesAsAnUndisturbedOne();
}

// Two CRM sessions start the same configuration at the same moment: exactly
// one importer runs; the other is refused as a lock held by another session
// refuses it. Both end when closed, and the lock goes with the one that ran.
TEST_F(Faults, TwoImportersStartedAtOnceForOneConfiguration) {
  Configure(true, import_bit::kArchiveGoods);
  GoodsOfAnEarlierRun();
  struct Importer {
    ReplyRecorder crm;
    std::unique_ptr<ChildProgram> process;
    platform::WindowHandle window = 0;
    platform::LResult start = 0;
  };
  Importer importers[2];
  for (int session = 1; session <= 2; ++session) {
    Importer& importer = importers[session - 1];
    const std::string id = UniqueId("twin");
    importer.process = LaunchImporter(id);
    importer.window = WaitForWindow(std::string(ZEVAZAV_BIN) + "#" + id, kPatience);
    ASSERT_NE(importer.window, 0) << importer.process->Stderr();
    platform::SendMessage(importer.window, msg::kConfigure, session, kConfigurationKey);
  }
  std::promise<void> go;
  std::shared_future<void> both = go.get_future().share();
  std::vector<std::thread> starts;
  for (Importer& importer : importers)
    starts.emplace_back([&importer, both] {
      both.wait();
      importer.start = platform::SendMessage(importer.window, msg::kStart, 0, importer.crm.Handle());
    });
  go.set_value();
  for (auto& start : starts) start.join();

  int ran = 0, refused = 0;
  for (Importer& importer : importers) {
    std::optional<std::int64_t> end;
    ASSERT_TRUE(WaitUntil(
        [&] {
          for (const auto& m : importer.crm.Messages())
            if (m.id == msg::kEndOfRun) end = m.wparam;
          return end.has_value();
        },
        kPatience))
        << "start " << importer.start << ", reports: " << ::testing::PrintToString(importer.crm.Texts(msg::kStatusLine))
        << ::testing::PrintToString(importer.crm.Texts(msg::kErrorText)) << "\n"
        << importer.process->Stderr();
    const auto lines = importer.crm.Texts(msg::kStatusLine);
    EXPECT_THAT(importer.crm.Texts(msg::kErrorText), IsEmpty());
    if (*end == 0) {
      ++ran;
      EXPECT_GT(importer.start, 0);
      EXPECT_THAT(lines, Contains("Cały import zakończony pomyślnie!"));
    } else {
      ++refused;
      EXPECT_LE(importer.start, 0);
      EXPECT_THAT(Tail(lines, 4), ElementsAre(kRefusal, " ", "IMPORT PRZERWANY!", " "));
      const auto messages = importer.crm.Messages();
      EXPECT_TRUE(
          std::any_of(messages.begin(), messages.end(), [](const auto& m) { return m.id == msg::kRunRefused; }));
    }
  }
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(BeforeHookCalls(), 1);
  for (Importer& importer : importers) {
    platform::SendMessage(importer.window, msg::kTerminated, 0, 0);
    platform::SendMessage(importer.window, msg::kClose, 0, 0);
    EXPECT_EQ(importer.process->WaitExit(kPatience), 0) << importer.process->Stderr();
  }
  EXPECT_THAT(Locks(), IsEmpty());
  EXPECT_TRUE(MarkedFinished());
  EXPECT_EQ(Contents(), UndisturbedContents());
}

enum class LogDirFault { kRemoved, kReadOnly };

struct LogDirCase {
  const char* name;
  LogDirFault fault;
  bool detailed_log;
};

void PrintTo(const LogDirCase& c, std::ostream* os) { *os << c.name; }

class LogDirectoryLost : public Faults, public ::testing::WithParamInterface<LogDirCase> {};

// The log directory goes (or takes no new file) while the archiving runs: the
// snapshot after the phase cannot be written, the error ends the run as an
// error escaping a phase does, the end handler still reports the end (and,
// with detailed logging, that the final run log could not be written), and
// the process ends when closed. The archiving committed before that stays.
TEST_P(LogDirectoryLost, ErrorReachesTheCrmAndTheEndReportStillComes) {
  const auto& c = GetParam();
  Configure(c.detailed_log, import_bit::kArchiveGoods);
  GoodsOfAnEarlierRun();
  std::unique_ptr<SealedDirectory> sealed;
  AtStatusLine("Analiza usuniętych towarów", 1, [&] {
    if (c.fault == LogDirFault::kRemoved) {
      fs::remove_all(LogDir());
    } else {
      sealed = std::make_unique<SealedDirectory>(LogDir());
    }
  });
  ASSERT_GT(Start(), 0);
  EXPECT_EQ(WaitEndReport(), 1);
  if (sealed && !sealed->Sealed()) GTEST_SKIP() << "this file system cannot seal a directory";
  EXPECT_EQ(Close(), 0);

  const auto errors = ErrorTexts();
  ASSERT_THAT(errors, SizeIs(c.detailed_log ? 2 : 1));
  EXPECT_EQ(errors[0], "Podczas pracy wystąpił wyjątek: \r\nNie można zapisać logu importu: " + LogDir().string() +
                           "/FPPCS_PRACUJE.log\r\nFileError");
  if (c.detailed_log) {
    EXPECT_THAT(errors[1], StartsWith("Podczas pracy wystąpił wyjątek: \r\nNie można zapisać logu importu: " +
                                      LogDir().string() + "/FPPCS_"));
    EXPECT_THAT(errors[1], EndsWith(".log\r\nFileError"));
  }
  EXPECT_THAT(Tail(StatusLines(), 6),
              ElementsAre("  Usunięto: 1 towarów", "Czas pracy importu: <czas>", " ", " ", "IMPORT PRZERWANY!", " "));
  EXPECT_THAT(PhaseCodes(), ElementsAre(502));
  EXPECT_THAT(Archived(), ElementsAre("2"));
  EXPECT_THAT(Locks(), IsEmpty());

  sealed.reset();
  fs::create_directories(LogDir());
  LaterRunCompletesAsAnUndisturbedOne();
}

INSTANTIATE_TEST_SUITE_P(Faults, LogDirectoryLost,
                         ::testing::Values(LogDirCase{"Removed", LogDirFault::kRemoved, true},
                                           LogDirCase{"RemovedWithoutDetailedLog", LogDirFault::kRemoved, false},
                                           LogDirCase{"ReadOnly", LogDirFault::kReadOnly, true}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// Where a stop request is sent, and what the run then still writes: up to
// the status line it was sent at (before any phase); or to the end of the
// phase and its snapshot (a phase that does not poll the request between
// rows, or a request sent while a snapshot is written); or the phase's own
// lines up to where it sees the request (its last line before its rows, or
// the line itself), what a stopped phase writes instead of the rest, and the
// snapshot.
enum class LastLines { kTheLineItself, kThePhaseAndItsSnapshot, kThePhaseUntilItSeesTheRequest };

struct StopCase {
  std::string name;
  std::string line;  // the status line the request is sent at, by its beginning
  int occurrence;
  LastLines last_lines;
  // kThePhaseUntilItSeesTheRequest: the last line of an undisturbed run the
  // phase writes (none: the line the request was sent at), and the lines it
  // then writes instead of the rest.
  std::string last_line = {};
  std::vector<std::string> instead = {};
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopRequestAt : public Faults, public ::testing::WithParamInterface<StopCase> {};

// The run with every kind of data: a stop request before the first phase,
// at every phase boundary (while the snapshot after a phase is written) and
// in the middle of each phase that has lines to stop at. The run stops where
// it should with the lines of an undisturbed run up to there, the phase code
// of the phase it does not start (or the final 0) and an end report of 1;
// a later run completes.
TEST_P(StopRequestAt, StopsTheRunWhereItWasAskedAndALaterRunCompletes) {
  const auto& c = GetParam();
  Configure(true, import_bit::kGoods | import_bit::kContractors | import_bit::kContacts | import_bit::kInvoices |
                      import_bit::kWarehouse | import_bit::kArchiveGoods);
  GoodsOfAnEarlierRun();
  AtStatusLine(c.line, c.occurrence, [this] { EXPECT_EQ(RequestStop(), 0); });
  ASSERT_GT(Start(), 0);
  EXPECT_EQ(WaitEndReport(), 1);
  EXPECT_EQ(Close(), 0);
  EXPECT_THAT(Locks(), IsEmpty());
  EXPECT_THAT(ErrorTexts(), IsEmpty());
  const auto stopped_lines = WithoutLogDirectory(StatusLines());
  const auto stopped_phases = PhaseCodes();
  EXPECT_TRUE(SnapshotKept() || c.line == "Before: ");
  EXPECT_THAT(Tail(FinalLogLines(LogDir()), 3), ElementsAreArray(kInterrupted));

  LaterRunCompletesAsAnUndisturbedOne();

  // The undisturbed run (the last crmctl ran) up to the point of the stop.
  const auto events = Events({"status", "phase"});
  int seen = 0;
  auto at = std::find_if(events.begin(), events.end(), [&](const std::string& event) {
    return event.starts_with("status: " + c.line) && ++seen == c.occurrence;
  });
  ASSERT_NE(at, events.end()) << "an undisturbed run has no such line";
  if (c.last_lines == LastLines::kThePhaseAndItsSnapshot) {
    at = std::find_if(at, events.end(),
                      [](const std::string& e) { return e.starts_with("status: Czas pracy importu: "); });
    ASSERT_NE(at, events.end());
    ++at;  // the empty line after the run time
  }
  if (c.last_lines == LastLines::kThePhaseUntilItSeesTheRequest && !c.last_line.empty()) {
    at = std::find(at, events.end(), "status: " + c.last_line);
    ASSERT_NE(at, events.end()) << "the phase has no line " << c.last_line;
  }
  std::vector<std::string> expected_lines;
  std::vector<std::int64_t> expected_phases;
  for (auto event = events.begin(); event <= at; ++event) {
    if (event->starts_with("status: ")) expected_lines.push_back(event->substr(8));
    if (event->starts_with("phase: ")) expected_phases.push_back(std::stoll(event->substr(7)));
  }
  if (c.last_lines == LastLines::kThePhaseUntilItSeesTheRequest)
    for (const auto& part : {c.instead, kSnapshot})
      for (const auto& line : AsSent(part)) expected_lines.push_back(line);
  // The code of the phase that will not run, or 0 after the last one, still goes out.
  const auto next = std::find_if(at, events.end(), [](const std::string& e) { return e.starts_with("phase: "); });
  ASSERT_NE(next, events.end());
  expected_phases.push_back(std::stoll(next->substr(7)));
  for (const auto& line : kInterrupted) expected_lines.push_back(line.empty() ? " " : line);
  // How fast a stage went is the clock's business.
  EXPECT_EQ(WithoutRates(stopped_lines), WithoutRates(WithoutLogDirectory(expected_lines)));
  EXPECT_EQ(stopped_phases, expected_phases);
}

std::vector<StopCase> StopCases() {
  std::vector<StopCase> cases = {
      {"BeforeTheFirstPhase", "Before: ", 1, LastLines::kTheLineItself},
      {"InTheArchivingOfGoods", "  Pobieranie towarów Telva ...", 1, LastLines::kThePhaseAndItsSnapshot},
      // The goods see the request before their first row, and after the last
      // one write neither the after-hook nor their totals, only the empty
      // line of pages run to their end.
      {"InTheGoodsBeforeTheirRows", "Import towarów...", 1, LastLines::kThePhaseUntilItSeesTheRequest,
       "    - przetwarzanie danych"},
      {"InTheGoodsAfterTheLastRow", "    Nowych: ", 1, LastLines::kThePhaseUntilItSeesTheRequest, "", {""}},
      {"InTheContractorsBeforeTheirRows", "Import kontrahentów i osób kontaktowych...", 1,
       LastLines::kThePhaseUntilItSeesTheRequest, "  - przetwarzanie danych"},
  };
  // The ten phases of a run with every kind of data, each followed by its snapshot.
  for (int phase = 1; phase <= 10; ++phase)
    cases.push_back(
        {"AfterPhase" + std::to_string(phase), "Czas pracy importu: ", phase, LastLines::kThePhaseAndItsSnapshot});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Faults, StopRequestAt, ::testing::ValuesIn(StopCases()),
                         [](const auto& test_case) { return test_case.param.name; });

enum class SourceFault { kKilled, kStopsAnswering, kAnswersLate };

struct SourceFaultCase {
  const char* name;
  SourceFault fault;
  const char* error;  // a pattern of the error text the CRM gets; none: the run completes
};

void PrintTo(const SourceFaultCase& c, std::ostream* os) { *os << c.name; }

class SourceFaults : public Faults, public ::testing::WithParamInterface<SourceFaultCase> {};

// The SQL Server stand-in is killed in the middle of a result, or stops
// answering there, or answers only late: part of the result has reached
// the importer, the rest comes never or after a while. A source that fails
// or stays silent longer than the source timeout ends the run as any error
// of the source does: the driver's message reaches the CRM, the end report
// says the run was interrupted, and the process still answers the close and
// ends. Nothing was archived. A late answer within the timeout changes
// nothing. A later run, with the source back, completes as an undisturbed one.
TEST_P(SourceFaults, RunEndsAsForASourceErrorAndNothingHangs) {
  const auto& c = GetParam();
  Configure(true, import_bit::kArchiveGoods);
  GoodsOfAnEarlierRun();
  TcpRelay relay(Source().Port());
  SourceThrough(relay);
  // The first query the archiving opens is the one on the source.
  AtStatusLine("    - otwieranie zapytania", 1, [&relay] { relay.HoldAnswersAfter(256); });
  ASSERT_GT(Start(1, {{"ZEVAZAV_SOURCE_TIMEOUT", "3"}}), 0);
  ASSERT_TRUE(WaitUntil([&relay] { return relay.Holding(); }, kPatience))
      << "the result is not longer than its first bytes";
  if (c.fault == SourceFault::kKilled) Source().Kill();
  if (c.fault == SourceFault::kAnswersLate) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    relay.Release();
  }
  EXPECT_EQ(WaitEndReport(), c.error ? 1 : 0);
  EXPECT_EQ(Close(), 0);
  EXPECT_THAT(Locks(), IsEmpty());
  EXPECT_TRUE(MarkedFinished());
  if (c.error) {
    const auto errors = ErrorTexts();
    ASSERT_THAT(errors, SizeIs(1));
    EXPECT_TRUE(std::regex_match(errors[0], std::regex(c.error))) << errors[0];
    EXPECT_THAT(Tail(StatusLines(), 7), ElementsAre("  Pobieranie towarów FPP ...", "    - otwieranie zapytania",
                                                    "Czas pracy importu: <czas>", " ", " ", "IMPORT PRZERWANY!", " "));
    EXPECT_THAT(PhaseCodes(), ElementsAre(502, 0));
    EXPECT_THAT(Archived(), IsEmpty());
  } else {
    EXPECT_THAT(ErrorTexts(), IsEmpty());
    EXPECT_THAT(Archived(), ElementsAre("2"));
  }
  if (c.fault == SourceFault::kKilled) Source().Restart();
  SourceDirect();
  LaterRunCompletesAsAnUndisturbedOne();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SourceFaults,
    ::testing::Values(SourceFaultCase{"KilledInTheMiddleOfAResult", SourceFault::kKilled,
                                      R"(Wyjątek\(2\): \d+ - \[FreeTDS\].+)"},
                      SourceFaultCase{"StopsAnsweringInTheMiddleOfAResult", SourceFault::kStopsAnswering,
                                      R"(Wyjątek\(2\): \d+ - \[FreeTDS\].*Timeout expired)"},
                      SourceFaultCase{"AnswersLateButWithinTheTimeout", SourceFault::kAnswersLate, nullptr}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// A Firebird server of the test's own, made before the CRM databases of the
// fixture so that they live on it.
struct WithOwnFirebirdServer {
  OwnFirebirdServer firebird;
};

class FirebirdKilled : protected WithOwnFirebirdServer, public Faults {};

// The CRM's Firebird server is killed in the middle of the archiving, after
// the archiving calls and before their commit, and started again at once.
// The run ends as for any error of the CRM database: the driver's message
// reaches the CRM, the end report says the run was interrupted, and the
// process still answers the close and ends. What was committed before (the
// start's marks and lock) stays, the archiving is gone, and a later run
// completes as an undisturbed one.
TEST_F(FirebirdKilled, DuringAPhaseTheRunEndsAndALaterRunCompletes) {
  Configure(true, import_bit::kArchiveGoods);
  GoodsOfAnEarlierRun();
  AfterStatusLine("  Budowanie listy towarów do usunięcia", 1, [this] {
    firebird.Kill();
    firebird.Start();
  });
  ASSERT_GT(Start(), 0);
  EXPECT_EQ(WaitEndReport(), 1);
  // The error of the archiving's commit, as the client library words a broken connection.
  const auto errors = ErrorTexts();
  ASSERT_THAT(errors, SizeIs(1));
  EXPECT_TRUE(std::regex_match(errors[0], std::regex("Wyjątek\\(2\\): 3355447(21|26|27) - .*connection.*")))
      << errors[0];
  EXPECT_THAT(Tail(StatusLines(), 7), ElementsAre("  Budowanie listy towarów do usunięcia", "  <n> ms",
                                                  "Czas pracy importu: <czas>", " ", " ", "IMPORT PRZERWANY!", " "));
  EXPECT_THAT(PhaseCodes(), ElementsAre(502, 0));
  EXPECT_EQ(Close(), 0);
  EXPECT_THAT(Archived(), IsEmpty());
  // The close found its connection broken: the lock, committed at the start,
  // stays until a start of the same session, and the run is not marked finished.
  EXPECT_THAT(Locks(), ElementsAre("1"));
  EXPECT_FALSE(MarkedFinished());
  LaterRunCompletesAsAnUndisturbedOne();
}

}  // namespace
}  // namespace zv::test
