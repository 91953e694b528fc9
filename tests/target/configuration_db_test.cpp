// The configuration's operations on KONFIMPORT through the process's target module.
#include <gtest/gtest.h>

#include <future>

#include "platform/error.h"
#include "shell/configuration.h"
#include "target/data_module.h"
#include "target/query.h"
#include "target/transaction.h"
#include "tests/support/firebird_database.h"
#include "tests/support/wait_until.h"

namespace zv {
namespace {

class KonfImport : public testing::Test {
 protected:
  // Inserts row 7 through a separate script session before the module is created, so the module
  // reads a committed row. DATAURUCHOMIENA and KATALOG2 are left null and SCIEZKA empty; later
  // tests rely on those values.
  void SetUp() override {
    test::ExecuteScript(db_.Name(), R"(
insert into KONFIMPORT (IDKONFIMPORT, OPCJE, OPCJEIMPORTU, OPCJEAKTUALIZACJI, WERSJAZRODLA, IDOPERATORA,
  IDODDZIALU, OKRESANALIZY, KATALOG1, NAZWASKROTKON, MAGAZYNDEF, FIRMA, SERWER, SCIEZKA, LOGIN, HASLO,
  DATAOSTATNIEGO, DATANASTEPNEGO, INTERWALAUTOIMP, JESTURUCHOMIONY)
values (7, 1, 38, 65536, 3, 2, 1, -10, '/tmp/log importu', 'DETALICZNY', 'Magazyn główny', 'Źródło S.A.',
  'FPPCS', '', 'sa', 'hasło', '2024-03-01 08:00:00', '2030-01-01 06:00:00', '1899-12-30 01:00:00', 1))");
    TPassDM* pass = &pass_dm_;
    // The host keeps its trailing colon, so host and path join into one host:path database name.
    TdmSettings settings = DefaultTdmSettings({test::ServerHost() + ":", "", db_.Path()}, [] { return false; });
    // The module keeps this pointer. The fixture member outlives it because TearDown frees the
    // module before the fixture's members are destroyed.
    settings.pass_dm = pass;
    CreateDM(settings);
    // An assertion failing in SetUp skips the test body, so no test runs against an unconnected
    // module.
    ASSERT_TRUE(DM().DbConnected());
  }
  // Frees the process-wide module, so each test's CreateDM starts from a fresh one.
  void TearDown() override { FreeDM(); }

  // A value of row 7 as another session sees it (committed data only).
  fb::Value Committed(const std::string& column) {
    // Reads through the fixture's own session, so work that the module has not yet committed is
    // not seen.
    return db_.Value("select " + column + " from KONFIMPORT where IDKONFIMPORT = 7");
  }

  test::CrmDatabase db_;
  TPassDM pass_dm_;
};

TEST_F(KonfImport, LoadConfigurationReadsTheRowInTheMainTransaction) {
  TOpcjeGImp o;
  o.IdKonfImport = 7;
  // Set before loading and checked afterwards: loading must not touch the session id.
  o.IdSesji = 44;
  // Taken before loading, so the reading time stamped by LoadConfiguration must be at or after it.
  const TDateTime before = Now();
  LoadConfiguration(o);
  EXPECT_EQ(o.IdSesji, 44);
  // OPCJE 1 sets bit 0. OPCJEIMPORTU 38 is 2+4+32, so bits 1 and 2 are set and bit 3 is clear,
  // while bit 5 maps to no flag. OPCJEAKTUALIZACJI 65536 is 1<<16.
  EXPECT_TRUE(o.LogSzczegolowy);
  EXPECT_TRUE(o.ImportTowarow && o.ImportKontrahentow);
  EXPECT_FALSE(o.ImportKontaktow);
  EXPECT_TRUE(o.OPCJE_TOWARYWSZYSTKIEDANE);
  EXPECT_EQ(o.OpcjeAktualizacji, 65536);
  EXPECT_EQ(o.WersjaZrodla, 3);
  EXPECT_EQ(o.OkresAnalizy, -10);
  EXPECT_EQ(o.Katalog1, "/tmp/log importu");
  EXPECT_EQ(o.MagazynDef, "Magazyn główny");
  EXPECT_EQ(o.Firma, "Źródło S.A.");
  EXPECT_EQ(o.Haslo, "hasło");
  EXPECT_FALSE(o.SciezkaPodana);
  EXPECT_EQ(o.Katalog2, "");  // null
  EXPECT_DOUBLE_EQ(o.DataOstatniego, EncodeDateTime({2024, 3, 1, 8, 0, 0, 0}));
  // The interval column holds day zero plus one hour, which reads back as 1/24 of a day.
  EXPECT_DOUBLE_EQ(o.InterwalAutoImp, 1.0 / 24);
  EXPECT_GE(o.CzasOdczytu, before);
  // Read in a unit of work of its own on the main transaction, ended at once:
  // the import run must not inherit it.
  EXPECT_FALSE(DM().Transaction().Active());
  EXPECT_FALSE(DM().ibqKONFIMPORT().Active());
}

// No row exists for key 8: the existing field stays as it was and no reading time is stamped.
TEST_F(KonfImport, NoRowForTheKeyChangesNothing) {
  TOpcjeGImp o;
  o.IdKonfImport = 8;
  o.Katalog1 = "kept";
  LoadConfiguration(o);
  EXPECT_EQ(o.Katalog1, "kept");
  EXPECT_EQ(o.CzasOdczytu, 0);
}

TEST_F(KonfImport, SaveNextRunTimeStoresTheNextRunAndTheStartCommitted) {
  TOpcjeGImp o;
  o.IdKonfImport = 7;
  LoadConfiguration(o);
  // The loaded interval is one hour, so the stored next run is the first hour step at or after
  // now. That places it between now and now plus one hour.
  o.DataNastepnego = EncodeDate(2020, 1, 1);  // long past: stepped by the hour up to now
  const TDateTime before = Now();
  // With nothing pending this must neither throw nor leave a transaction open.
  CommitPytanieIfActive();  // nothing active: nothing happens
  SaveNextRunTime(o);
  EXPECT_FALSE(DM().IBTransaction1().Active());
  const TDateTime next = Committed("DATANASTEPNEGO").AsDateTime();
  // One second of slack below `before` allows for the precision of the stored timestamp.
  EXPECT_GE(next, before - 1.0 / 86400);
  EXPECT_LE(next, Now() + 1.0 / 24);
  EXPECT_GE(Committed("DATAURUCHOMIENA").AsDateTime(), before - 1.0 / 86400);
}

// The options are not loaded here, so the zero interval and past date come only from the struct.
// The save throws, and the committed row still holds its inserted DATANASTEPNEGO and null
// DATAURUCHOMIENA.
TEST_F(KonfImport, ZeroIntervalWithAPastNextRunIsRefusedAndTheRowKept) {
  TOpcjeGImp o;
  o.IdKonfImport = 7;
  o.DataNastepnego = EncodeDate(2020, 1, 1);
  o.InterwalAutoImp = 0;
  EXPECT_THROW(SaveNextRunTime(o), Error);
  EXPECT_DOUBLE_EQ(Committed("DATANASTEPNEGO").AsDateTime(), EncodeDateTime({2030, 1, 1, 6, 0, 0, 0}));
  EXPECT_TRUE(Committed("DATAURUCHOMIENA").IsNull());
}

TEST_F(KonfImport, SaveRunFinishedClearsTheRunningMarkAndStoresTheReadingTime) {
  TOpcjeGImp o;
  o.IdKonfImport = 7;
  LoadConfiguration(o);
  SaveRunFinished(o);
  EXPECT_FALSE(DM().IBTransaction1().Active());
  EXPECT_TRUE(Committed("JESTURUCHOMIONY").IsNull());
  // DATAOSTATNIEGO receives the reading time taken at load, not the finish time; the tolerance is
  // one millisecond.
  EXPECT_NEAR(Committed("DATAOSTATNIEGO").AsDateTime(), o.CzasOdczytu, 1.0 / 86400000);
}

TEST_F(KonfImport, CommitPytanieIfActiveCommitsPendingWork) {
  // The update runs on IBTransaction1 without a commit, so the other session still sees the old
  // value 1.
  fb::Query q(DM().BazaDanych(), DM().IBTransaction1(), "update KONFIMPORT set JESTURUCHOMIONY = 2");
  q.Execute();
  EXPECT_EQ(Committed("JESTURUCHOMIONY").AsInteger(), 1);
  CommitPytanieIfActive();
  EXPECT_EQ(Committed("JESTURUCHOMIONY").AsInteger(), 2);
}

// Another importer of the same configuration updates the row at the same
// moment and commits: the update waits for it, meets the conflict and is
// made again on the row as the other left it.
struct ConcurrentUpdateCase {
  const char* name;
  // A plain function pointer; the captureless lambdas of the instantiation convert to it.
  void (*update)(TOpcjeGImp&);
  const char* column;  // written by the update
};

// Lets GoogleTest print a case by its name instead of its raw bytes.
void PrintTo(const ConcurrentUpdateCase& c, std::ostream* os) { *os << c.name; }

class ConcurrentUpdate : public KonfImport, public testing::WithParamInterface<ConcurrentUpdateCase> {};

TEST_P(ConcurrentUpdate, WaitsForTheOtherWriterAndUpdatesTheRowAfterIt) {
  TOpcjeGImp o;
  o.IdKonfImport = 7;
  LoadConfiguration(o);
  fb::Connection other;
  other.Attach(db_.Name(), test::Sysdba());
  fb::Transaction writer(other);
  // This uncommitted update holds row 7 locked. It also nulls both timestamp columns, so a
  // non-null value afterwards proves the update was made after this commit.
  fb::ExecuteSql(writer, "update KONFIMPORT set FIRMA = 'Inna', DATAURUCHOMIENA = NULL, DATAOSTATNIEGO = NULL");
  // Runs on its own thread because the update blocks on the locked row until the writer commits.
  auto update = std::async(std::launch::async, [&] { GetParam().update(o); });
  // The update waits for the other writer's row.
  ASSERT_TRUE(test::WaitUntil(
      [&] {
        // Polls the monitoring table until an UPDATE KONFIMPORT statement shows state 1, meaning
        // the module's update is executing and waiting on the row; it gives up after 30 seconds.
        return db_.Integer(
                   "select count(*) from MON$STATEMENTS where MON$STATE = 1 and "
                   "MON$SQL_TEXT starting with 'UPDATE KONFIMPORT'") > 0;
      },
      std::chrono::seconds(30)));
  // The commit releases the row lock. The waiting update then meets the conflict and is made
  // again.
  writer.Commit();
  EXPECT_NO_THROW(update.get());
  // The other writer's FIRMA survives, so the repeated update wrote only its own column.
  EXPECT_EQ(Committed("FIRMA").AsString(), "Inna");
  EXPECT_FALSE(Committed(GetParam().column).IsNull());
  EXPECT_FALSE(DM().IBTransaction1().Active());
}

// Each instance is named after its case through the name generator lambda.
INSTANTIATE_TEST_SUITE_P(
    KonfImport, ConcurrentUpdate,
    testing::Values(
        ConcurrentUpdateCase{"SaveNextRunTime", [](TOpcjeGImp& o) { SaveNextRunTime(o); }, "DATAURUCHOMIENA"},
        ConcurrentUpdateCase{"SaveRunFinished", [](TOpcjeGImp& o) { SaveRunFinished(o); }, "DATAOSTATNIEGO"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace zv
