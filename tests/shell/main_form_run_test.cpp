// The control window serving whole runs: a CRM database on the private
// server, the target and source modules, the SQL Server stand-in and the real
// import thread. Every path is checked where the CRM sees it: at the reply
// window and in KONFIMPORT and BLOKADY.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/control_messages.h"
#include "platform/system.h"
#include "shell/main_form.h"
#include "source/dm_import_fppcs.h"
#include "target/data_module.h"
#include "tests/shell/control_window_fixture.h"
#include "tests/support/files.h"
#include "tests/support/hook_gate.h"
#include "tests/support/sealed_directory.h"
#include "tests/support/text_shape.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using test::ControlWindowRunTest;
using test::LockRow;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr TDateTime kSecond = 1.0 / 86400;
constexpr char kRefusal[] = "Jest uruchomiony inny import. Proszę spróbować za chwilę.";

bool Near(TDateTime a, TDateTime b) { return std::abs(a - b) < kSecond; }

// The row as the fixture writes it, before any run touched it.
void ExpectUntouched(const test::ScheduleColumns& row) {
  EXPECT_FALSE(row.data_uruchomienia.has_value());
  ASSERT_TRUE(row.data_nastepnego.has_value());
  EXPECT_TRUE(Near(*row.data_nastepnego, ControlWindowRunTest::kOldNextRun));
  ASSERT_TRUE(row.data_ostatniego.has_value());
  EXPECT_TRUE(Near(*row.data_ostatniego, ControlWindowRunTest::kOldLastRun));
  EXPECT_EQ(row.jest_uruchomiony, 1);
}

TEST_F(ControlWindowRunTest, ConfigureStoresSessionAndKeyAndLoadsTheRow) {
  InsertConfiguration(LogDir());
  Create({"-tavrol", "-ID=c"}, true);
  const TDateTime before = Now();
  EXPECT_EQ(Send(msg::kConfigure, kSession, kKey), 0);
  const TDateTime after = Now();
  const auto opcje = OnLoop([this] { return form_->Opcje(); });
  EXPECT_EQ(opcje.IdSesji, kSession);
  EXPECT_EQ(opcje.IdKonfImport, kKey);
  EXPECT_EQ(opcje.Katalog1, LogDir());
  EXPECT_EQ(opcje.Serwer, source_.ConnectionString());
  EXPECT_EQ(opcje.Haslo, test::StandinServer::kPassword);
  EXPECT_EQ(opcje.IdOddzialu, kBranch);
  EXPECT_EQ(opcje.MagazynDef, "MAGAZYN GŁÓWNY");
  EXPECT_TRUE(Near(opcje.DataNastepnego, kOldNextRun));
  EXPECT_GE(opcje.CzasOdczytu, before - kSecond);
  EXPECT_LE(opcje.CzasOdczytu, after + kSecond);
  EXPECT_THAT(Memo(), ElementsAre("INI"));
  EXPECT_THAT(reply_.Messages(), IsEmpty());
}

TEST_F(ControlWindowRunTest, KeyWithoutRowChangesOnlySessionAndKey) {
  CreateConfigured();
  ASSERT_GT(Start(), 0);
  ASSERT_EQ(WaitEndOfRun(), 0);
  const auto loaded = OnLoop([this] { return form_->Opcje(); });
  EXPECT_EQ(Send(msg::kConfigure, 8, 99), 0);
  const auto opcje = OnLoop([this] { return form_->Opcje(); });
  EXPECT_EQ(opcje.IdSesji, 8);
  EXPECT_EQ(opcje.IdKonfImport, 99);
  EXPECT_EQ(opcje.IdBlokady, loaded.IdBlokady);
  EXPECT_EQ(opcje.Katalog1, loaded.Katalog1);
  EXPECT_EQ(opcje.Serwer, loaded.Serwer);
  EXPECT_EQ(opcje.IdOddzialu, loaded.IdOddzialu);
  EXPECT_EQ(opcje.CzasOdczytu, loaded.CzasOdczytu);  // not read again
  EXPECT_EQ(opcje.CzasStartu, loaded.CzasStartu);
  EXPECT_EQ(opcje.DataNastepnego, loaded.DataNastepnego);
  EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(ControlWindowRunTest, ConfigurationErrorReachesOnlyAKnownReplyWindow) {
  InsertConfiguration(LogDir());
  // The log directory is read before the column that fails, so it stays empty.
  Sql("ALTER TABLE KONFIMPORT DROP KATALOG1");
  Create();
  Send(msg::kConfigure, kSession, kKey);
  EXPECT_THAT(reply_.Messages(), IsEmpty());
  EXPECT_EQ(Start(), -1);
  Send(msg::kConfigure, kSession, kKey);
  const auto errors = Errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "Niepoprawna konfiguracja katalogu na log importu: ");
  EXPECT_THAT(errors[1], HasSubstr("KATALOG1"));
  EXPECT_THAT(errors[1], Not(HasSubstr("\r\n")));
  EXPECT_THAT(Locks(), IsEmpty());
}

// The CRM gets the server's message on one line and nothing else; the
// statement that failed shows in the debug trace only.
TEST_F(ControlWindowRunTest, DatabaseErrorOfTheConfigurationNamesItsStatementInTheTraceOnly) {
  Create({"-tavrol", "-ID=q"}, true);
  // Nothing is configured yet, so the start fails at once; the reply window is known from here on.
  EXPECT_EQ(Start(), -1);
  Sql("DROP TABLE KONFIMPORT");
  Send(msg::kConfigure, kSession, kKey);
  const auto errors = Errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1], "Dynamic SQL Error -SQL error code = -204 -Table unknown -KONFIMPORT -At line 1, column 15");
  EXPECT_THAT(Memo(),
              ElementsAre("START", "INI",
                          "Błąd w poleceniu SQL: select * from KONFIMPORT WHERE IDKONFIMPORT = :aIDKONFIMPORT"));
}

enum class LogDirFault { kEmpty, kMissing, kFile, kRelative, kParentStep, kUnwritable, kUndeletable };

struct LogDirCase {
  const char* name;
  LogDirFault fault;
};

void PrintTo(const LogDirCase& c, std::ostream* os) { *os << c.name; }

class LogDirectoryTest : public ControlWindowRunTest, public ::testing::WithParamInterface<LogDirCase> {};

TEST_P(LogDirectoryTest, StartFailsBeforeAnyDatabaseWork) {
  const fs::path dir = work_.Path() / "katalog";
  std::string katalog1 = dir.string();
  std::string expected = "Niepoprawna konfiguracja katalogu na log importu: " + katalog1;
  std::unique_ptr<test::SealedDirectory> sealed;
  switch (GetParam().fault) {
    case LogDirFault::kEmpty:
      katalog1.clear();
      expected = "Niepoprawna konfiguracja katalogu na log importu: ";
      break;
    case LogDirFault::kMissing: break;
    case LogDirFault::kFile: test::WriteFile(dir, ""); break;
    case LogDirFault::kRelative:
      // It exists under the working directory, which is no part of a configuration.
      fs::create_directory(dir);
      katalog1 = "katalog";
      expected = "Niepoprawna konfiguracja katalogu na log importu: katalog";
      break;
    case LogDirFault::kParentStep:
      fs::create_directory(dir);
      katalog1 = (dir / ".." / "katalog").string();
      expected = "Niepoprawna konfiguracja katalogu na log importu: " + katalog1;
      break;
    case LogDirFault::kUnwritable:
    case LogDirFault::kUndeletable:
      fs::create_directory(dir);
      if (GetParam().fault == LogDirFault::kUndeletable) {
        test::WriteFile(dir / "test.txt", "stary\r\n");
        expected = "Nie można usunąć logu w katalogu na log importu";
      } else {
        expected = "Nie można zapisać logu w katalogu na log importu";
      }
      sealed = std::make_unique<test::SealedDirectory>(dir);
      if (!sealed->Sealed()) GTEST_SKIP() << "this file system cannot seal a directory";
      break;
  }
  InsertConfiguration(katalog1);
  Create();
  Send(msg::kConfigure, kSession, kKey);
  EXPECT_EQ(Start(), -1);
  EXPECT_THAT(Errors(), ElementsAre(expected));
  // No thread, no lock, the row as it was.
  EXPECT_THAT(MessageIds(), ElementsAre(msg::kErrorText));
  EXPECT_FALSE(OnLoop([this] { return form_->RunActive(); }));
  EXPECT_THAT(Locks(), IsEmpty());
  ExpectUntouched(Schedule());
}

INSTANTIATE_TEST_SUITE_P(Start, LogDirectoryTest,
                         ::testing::Values(LogDirCase{"Empty", LogDirFault::kEmpty},
                                           LogDirCase{"Missing", LogDirFault::kMissing},
                                           LogDirCase{"AFileNotAFolder", LogDirFault::kFile},
                                           LogDirCase{"Relative", LogDirFault::kRelative},
                                           LogDirCase{"ClimbingBackUp", LogDirFault::kParentStep},
                                           LogDirCase{"Unwritable", LogDirFault::kUnwritable},
                                           LogDirCase{"TestFileUndeletable", LogDirFault::kUndeletable}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(ControlWindowRunTest, SourceLoginErrorReachesTheCrm) {
  const std::string wrong = "złe hasło";
  InsertConfiguration(LogDir(), wrong);
  Create();
  Send(msg::kConfigure, kSession, kKey);
  // What the driver says to this login, as the source module raises it.
  std::string driver_text;
  try {
    TDMImportFPPCS probe;
    probe.ConnectFPPCS(OnLoop([this] { return form_->Opcje(); }));
  } catch (const std::exception& e) {
    driver_text = e.what();
  }
  ASSERT_FALSE(driver_text.empty()) << "the stand-in let a wrong password in";

  EXPECT_EQ(Start(), -1);
  EXPECT_THAT(Errors(), ElementsAre(ErrorTextForCrm(driver_text)));
  EXPECT_THAT(Errors().front(), Not(HasSubstr(wrong)));
  EXPECT_THAT(MessageIds(), ElementsAre(msg::kErrorText));
  EXPECT_FALSE(OnLoop([this] { return form_->RunActive(); }));
  EXPECT_THAT(Locks(), IsEmpty());
  ExpectUntouched(Schedule());
}

TEST_F(ControlWindowRunTest, StartRunsTheImportAndCloseMarksTheRowFinished) {
  InsertConfiguration(LogDir());
  Create({"-tavrol", "-ID=s"}, true);
  Send(msg::kBranches, 1);
  Send(msg::kConfigure, kSession, kKey);
  const TDateTime before = Now();
  const auto key = Start(11);
  const TDateTime after = Now();

  ASSERT_GT(key, 0);
  EXPECT_THAT(Locks(), ElementsAre(LockRow{static_cast<int>(key), 100, kKey, kSession}));
  EXPECT_EQ(OnLoop([this] { return form_->Opcje().IdBlokady; }), key);
  EXPECT_FALSE(OnLoop([this] { return form_->Odmowa(); }));
  EXPECT_TRUE(OnLoop([this] { return form_->RunActive(); }));
  EXPECT_FALSE(fs::exists(fs::path(LogDir()) / "test.txt"));

  // The next run: the first of the daily series not before the start.
  const auto row = Schedule();
  ASSERT_TRUE(row.data_uruchomienia && row.data_nastepnego);
  EXPECT_GE(*row.data_uruchomienia, before - kSecond);
  EXPECT_LE(*row.data_uruchomienia, after + kSecond);
  EXPECT_GE(*row.data_nastepnego, before - kSecond);
  EXPECT_LT(*row.data_nastepnego - 1, after);
  const double days = *row.data_nastepnego - kOldNextRun;
  EXPECT_LT(std::abs(days - std::round(days)), kSecond);
  EXPECT_EQ(row.jest_uruchomiony, 1);

  // The thread ran on the configuration handed to it.
  EXPECT_EQ(WaitEndOfRun(), 0);
  const auto lines = StatusLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.starts_with("Czas rozpoczęcia importu: 20"); }));
  EXPECT_THAT(lines, Contains("Połączenie testowe ok."));
  EXPECT_THAT(lines, Contains("- katalog na logi: " + LogDir()));
  EXPECT_THAT(lines, Contains("Cały import zakończony pomyślnie!"));
  EXPECT_THAT(db_.Column("SELECT NAME || ' ' || AIDKONFIMPORT FROM TEST_HOOK_CALLS ORDER BY ID"),
              ElementsAre("SP_ON_BEFORE_I 5", "SP_ON_AFTER_I 5"));
  EXPECT_THAT(Errors(), IsEmpty());
  EXPECT_THAT(MessageIds(), Not(Contains(msg::kRunRefused)));

  const auto memo = Memo();
  ASSERT_EQ(memo.size(), 8u);
  EXPECT_THAT(std::vector<std::string>(memo.begin(), memo.begin() + 5),
              ElementsAre("LPODDZIALU", "1", "INI", "START", "BAZA OK"));
  // The default date-time text leaves out a time of exactly midnight.
  EXPECT_THAT(test::DigitShape(memo[5]),
              ::testing::AnyOf("CZAS SERWERA: 99.99.9999 99:99:99", "CZAS SERWERA: 99.99.9999"));
  EXPECT_EQ(memo[6], "CZAS SERWERA ZAPISANO DO BAZY DANYCH");
  EXPECT_EQ(memo[7], "START_");

  Send(msg::kTerminated);
  EXPECT_EQ(Send(msg::kClose), 0);
  EXPECT_EQ(loop_.WaitEnded(test::kWait), 0);
  const auto finished = Schedule();
  EXPECT_FALSE(finished.jest_uruchomiony.has_value());
  ASSERT_TRUE(finished.data_ostatniego.has_value());
  // The moment the configuration was read, not the end of the run.
  EXPECT_TRUE(Near(*finished.data_ostatniego, form_->Opcje().CzasOdczytu));
  EXPECT_THAT(Locks(), IsEmpty());
  EXPECT_FALSE(DM().DbConnected());
}

// A schedule update that fails refuses the start after the lock was placed.
struct ScheduleFailureCase {
  const char* name;
  const char* sql;     // run on the configured row before the start
  const char* reason;  // what the refusal says, or for a database error a part of it
  bool whole_reason;
};

void PrintTo(const ScheduleFailureCase& c, std::ostream* os) { *os << c.name; }

class ScheduleFailureTest : public ControlWindowRunTest, public ::testing::WithParamInterface<ScheduleFailureCase> {};

TEST_P(ScheduleFailureTest, RefusedStartTellsWhyAndReleasesItsOwnLock) {
  InsertConfiguration(LogDir());
  // Detailed logging: the refused run writes its final run-log file.
  Sql(std::string("UPDATE KONFIMPORT SET OPCJE = 1\n^\n") + GetParam().sql);
  Create({"-tavrol", "-ID=f"}, true);
  Send(msg::kConfigure, kSession, kKey);
  const auto key = Start();
  ASSERT_GT(key, 0);  // the lock was placed all the same
  EXPECT_THAT(Locks(), ElementsAre(LockRow{static_cast<int>(key), 100, kKey, kSession}));
  EXPECT_EQ(WaitEndOfRun(), 1);
  EXPECT_TRUE(OnLoop([this] { return form_->Odmowa(); }));
  EXPECT_THAT(Memo(), Not(Contains("CZAS SERWERA ZAPISANO DO BAZY DANYCH")));
  ExpectUntouched(Schedule());

  // The reason reaches the CRM as an error text, then as the status line
  // before the refusal; the run log keeps it the same way.
  const auto errors = Errors();
  ASSERT_EQ(errors.size(), 1u);
  if (GetParam().whole_reason) {
    EXPECT_EQ(errors[0], GetParam().reason);
  } else {
    EXPECT_THAT(errors[0], HasSubstr(GetParam().reason));
  }
  const auto lines = StatusLines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(ErrorTextForCrm(lines[0]), errors[0]);
  EXPECT_THAT(std::vector<std::string>(lines.begin() + 1, lines.end()),
              ElementsAre(kRefusal, " ", "IMPORT PRZERWANY!", " "));
  const auto ids = MessageIds();
  EXPECT_THAT(ids, Contains(msg::kRunRefused));
  EXPECT_LT(std::find(ids.begin(), ids.end(), msg::kErrorText) - ids.begin(),
            std::find(ids.begin(), ids.end(), msg::kStatusLine) - ids.begin());
  const auto files = test::FileNames(LogDir());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(test::DigitShape(files[0]), "FPPCS_ODDZIAL#9_9999-99-99_99.99.log");
  const std::string log = test::ReadFile(fs::path(LogDir()) / files[0]);
  const std::string tail = std::string("\r\n") + kRefusal + "\r\n\r\nIMPORT PRZERWANY!\r\n\r\n";
  EXPECT_THAT(log, ::testing::StartsWith(lines[0]));
  EXPECT_THAT(log, ::testing::EndsWith(tail));
  if (GetParam().whole_reason) {
    EXPECT_EQ(log, GetParam().reason + tail);
  }

  // The close leaves the row's schedule alone but releases the lock this start placed.
  Send(msg::kTerminated);
  Send(msg::kClose);
  EXPECT_EQ(loop_.WaitEnded(test::kWait), 0);
  ExpectUntouched(Schedule());
  EXPECT_THAT(Locks(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Start, ScheduleFailureTest,
    ::testing::Values(ScheduleFailureCase{"ZeroInterval",
                                          "UPDATE KONFIMPORT SET INTERWALAUTOIMP = '1899-12-30 00:00:00'",
                                          "Niepoprawny interwał automatycznego importu: 0 "
                                          "(następny import 02.03.2024 06:00:00 jest w przeszłości)",
                                          true},
                      ScheduleFailureCase{"NegativeInterval",
                                          "UPDATE KONFIMPORT SET INTERWALAUTOIMP = '1899-12-29 00:00:00'",
                                          "Niepoprawny interwał automatycznego importu: -1 "
                                          "(następny import 02.03.2024 06:00:00 jest w przeszłości)",
                                          true},
                      ScheduleFailureCase{"UpdateRefusedByTheDatabase",
                                          "CREATE EXCEPTION E_TEST_KONFIMPORT 'Konfiguracja zablokowana'\n"
                                          "^\n"
                                          "CREATE TRIGGER KONFIMPORT_TEST_BU FOR KONFIMPORT ACTIVE BEFORE UPDATE AS\n"
                                          "BEGIN\n"
                                          "  IF (NEW.DATAURUCHOMIENA IS DISTINCT FROM OLD.DATAURUCHOMIENA) THEN\n"
                                          "    EXCEPTION E_TEST_KONFIMPORT;\n"
                                          "END",
                                          "Konfiguracja zablokowana", false}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(ControlWindowRunTest, LockOfAnotherSessionStartsTheThreadRefused) {
  const int other = LockAsAnotherSession(44);
  ASSERT_GT(other, 0);
  CreateConfigured();
  EXPECT_EQ(Start(), -other);
  EXPECT_EQ(WaitEndOfRun(), 1);
  EXPECT_THAT(MessageIds(), Contains(msg::kRunRefused));
  EXPECT_THAT(StatusLines(), ElementsAre(kRefusal, " ", "IMPORT PRZERWANY!", " "));
  EXPECT_THAT(Errors(), IsEmpty());
  EXPECT_TRUE(Schedule().data_uruchomienia.has_value());

  Send(msg::kTerminated);
  Send(msg::kClose);
  EXPECT_EQ(loop_.WaitEnded(test::kWait), 0);
  EXPECT_EQ(Schedule().jest_uruchomiony, 1);
  EXPECT_THAT(Locks(), ElementsAre(LockRow{other, 100, kKey, 44}));
}

// A start that fails after the thread exists must not let it import without
// its lock: the thread is stopped before it runs and only reports its end.
TEST_F(ControlWindowRunTest, LostTargetConnectionStopsTheThreadBeforeItRuns) {
  CreateConfigured();
  CutTargetConnection();
  EXPECT_EQ(Start(), -1);
  // Why the schedule update failed, then why the lock could not be tried.
  const auto errors = Errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_FALSE(errors[0].empty());
  EXPECT_FALSE(errors[1].empty());
  EXPECT_EQ(WaitEndOfRun(), 1);
  const auto lines = StatusLines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(ErrorTextForCrm(lines[0]), errors[0]);
  EXPECT_THAT(std::vector<std::string>(lines.begin() + 1, lines.end()),
              ElementsAre(kRefusal, " ", "IMPORT PRZERWANY!", " "));
  EXPECT_TRUE(OnLoop([this] { return form_->RunActive(); }));
  EXPECT_THAT(Locks(), IsEmpty());
  ExpectUntouched(Schedule());
}

TEST_F(ControlWindowRunTest, SecondStartWhileARunIsActiveIsRefused) {
  CreateConfigured();
  const auto key = Start();
  ASSERT_GT(key, 0);
  ASSERT_EQ(WaitEndOfRun(), 0);
  // Ended, but the CRM has not confirmed it yet.
  EXPECT_EQ(Start(), -1);
  EXPECT_THAT(Errors(), ElementsAre("Import jest już uruchomiony w tym procesie."));
  const auto ids = MessageIds();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), msg::kEndOfRun), 1);
  const auto lines = StatusLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Połączenie testowe ok."), 1);
  EXPECT_THAT(Locks(), ElementsAre(LockRow{static_cast<int>(key), 100, kKey, kSession}));
}

TEST_F(ControlWindowRunTest, StopRequestReachesOnlyALivingThread) {
  // The run waits in its before-hook, so the thread is alive when the stop request comes.
  test::HookGate gate(db_, "SP_ON_BEFORE_I");
  CreateConfigured(true);
  EXPECT_EQ(Send(msg::kTerminate), 0);  // no run yet: nothing to stop
  ASSERT_GT(Start(), 0);
  EXPECT_EQ(Send(msg::kTerminate), 0);
  gate.Release();
  EXPECT_EQ(WaitEndOfRun(), 1);
  const auto lines = StatusLines();
  EXPECT_THAT(lines, Contains("IMPORT PRZERWANY!"));
  EXPECT_THAT(lines, Not(Contains("Cały import zakończony pomyślnie!")));

  // The thread has ended and been freed; the CRM has not confirmed it yet.
  EXPECT_EQ(Send(msg::kTerminate), 0);
  EXPECT_THAT(Errors(), IsEmpty());
  const auto ids = MessageIds();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), msg::kEndOfRun), 1);
  const auto memo = Memo();
  EXPECT_EQ(std::count(memo.begin(), memo.end(), "TERMINATE"), 3);
}

TEST_F(ControlWindowRunTest, CloseBeforeTheEndIsConfirmedKeepsTheWindowAndRepeatsTheDatabaseSteps) {
  CreateConfigured(true);
  const auto key = Start();
  ASSERT_GT(key, 0);
  ASSERT_EQ(WaitEndOfRun(), 0);
  const TDateTime czas_odczytu = OnLoop([this] { return form_->Opcje().CzasOdczytu; });

  EXPECT_EQ(Send(msg::kClose), 0);
  auto row = Schedule();
  EXPECT_FALSE(row.jest_uruchomiony.has_value());
  ASSERT_TRUE(row.data_ostatniego.has_value());
  EXPECT_TRUE(Near(*row.data_ostatniego, czas_odczytu));
  EXPECT_THAT(Locks(), IsEmpty());
  EXPECT_FALSE(OnLoop([this] { return form_->Closed(); }));
  EXPECT_FALSE(loop_.WaitEnded(std::chrono::milliseconds(100)));
  EXPECT_TRUE(DM().DbConnected());

  // Put the marks back: the later close must make them again.
  Sql("UPDATE KONFIMPORT SET JESTURUCHOMIONY = 1, DATAOSTATNIEGO = NULL\n"
      "^\n"
      "INSERT INTO BLOKADY (IDBLOKADY, TYPOBIEKTU, IDOBIEKTU, IDSESJI) VALUES (" +
      std::to_string(key) + ", 100, 5, 3)");
  EXPECT_EQ(Send(msg::kTerminated), 0);
  EXPECT_EQ(Send(msg::kClose), 0);
  EXPECT_EQ(loop_.WaitEnded(test::kWait), 0);
  row = Schedule();
  EXPECT_FALSE(row.jest_uruchomiony.has_value());
  ASSERT_TRUE(row.data_ostatniego.has_value());
  EXPECT_TRUE(Near(*row.data_ostatniego, czas_odczytu));
  EXPECT_THAT(Locks(), IsEmpty());
  EXPECT_EQ(platform::FindWindow(form_->Caption()), 0);
  const auto memo = Memo();
  EXPECT_THAT(std::vector<std::string>(memo.end() - 3, memo.end()), ElementsAre("CLOSE", "TERMINATED", "CLOSE"));
}

// The close goes on past its database errors; they reach no CRM window, so
// they are written where someone looking at the process finds them.
class CloseErrorTest : public ControlWindowRunTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CloseErrorTest, DatabaseErrorsAreTracedAndTheWindowStillCloses) {
  const bool debug = GetParam();
  CreateConfigured(debug);
  const auto key = Start();
  ASSERT_GT(key, 0);
  ASSERT_EQ(WaitEndOfRun(), 0);
  Send(msg::kTerminated);
  CutTargetConnection();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Send(msg::kClose), 0);
  EXPECT_EQ(loop_.WaitEnded(test::kWait), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Neither step reached the database; the CRM clears what is left. The lock
  // release finds the connection dead and tries nothing, which is no error.
  EXPECT_EQ(Schedule().jest_uruchomiony, 1);
  EXPECT_THAT(Locks(), ElementsAre(LockRow{static_cast<int>(key), 100, kKey, kSession}));
  const std::string failure = "TZEVAZAVMain.WmClose: SaveRunFinished: ";
  EXPECT_THAT(err, ::testing::ContainsRegex(failure + ".+"));
  EXPECT_THAT(err, Not(HasSubstr("UsunBlokade")));
  const auto memo = Memo();
  if (debug) {
    ASSERT_GE(memo.size(), 2u);
    EXPECT_THAT(memo[memo.size() - 2], ::testing::StartsWith(failure));
    EXPECT_GT(memo[memo.size() - 2].size(), failure.size());
    EXPECT_EQ(memo.back(), "CLOSE");
  } else {
    EXPECT_THAT(memo, IsEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(Close, CloseErrorTest, ::testing::Bool(),
                         [](const auto& test_case) { return test_case.param ? "DebugMode" : "NoTrace"; });

TEST_F(ControlWindowRunTest, NoTraceOutsideDebugMode) {
  CreateConfigured();
  Send(msg::kBranches, 1);
  ASSERT_GT(Start(), 0);
  ASSERT_EQ(WaitEndOfRun(), 0);
  Send(msg::kTerminate);
  EXPECT_THAT(Memo(), IsEmpty());
}

}  // namespace
}  // namespace zv
