// The target module against the private server: start-up, the password
// lookup, the connection-error report with the local-server retry, GetIRes and
// the import lock.
#include "target/data_module.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/error.h"
#include "platform/text.h"
#include "target/target_error.h"
#include "target/transaction_helpers.h"
#include "tests/support/files.h"
#include "tests/support/firebird_database.h"
#include "tests/support/free_port.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace zv {
namespace {

using namespace std::chrono_literals;
using test::CrmDatabase;
using test::ExecuteScript;
using test::ScopedEnv;

// The fixed opening of a connection-error box, up to the quote that opens the trimmed server
// message.
constexpr char kBoxStart[] =
    "Problem z połączeniem do bazy danych: Wystąpił problem z połączeniem z bazą danych!\r\n\r\nKomunikat błędu:\r\n\"";

// A TDM with its own password lookup, a recorded sleep and a start command
// that leaves a marker file; message boxes go to a file of the test.
class TdmTest : public testing::Test {
 protected:
  // The start command only touches a marker file, so a test can tell whether the service start
  // ran. Sleeps are recorded instead of slept, so retry tests do not wait.
  TdmSettings Settings(TargetPath target) {
    TdmSettings s;
    s.target = std::move(target);
    s.server_start_command = "touch '" + StartMarker().string() + "'";
    s.sleep = [this](unsigned ms) { sleeps_.push_back(ms); };
    s.pass_dm = &pass_dm_;
    // Reads the fixture flag on each call, so a test can switch the debug marker between calls.
    s.debug_marker_present = [this] { return debug_marker_; };
    return s;
  }
  // Splits a server-side path into the three TargetPath parts: the host with its colon, the
  // directory with a trailing slash, and the file name. Joined, they give host:/dir/file.
  TargetPath OnServer(const std::string& path) const {
    const auto file = std::filesystem::path(path);
    return {test::ServerHost() + ":", file.parent_path().string() + "/", file.filename().string()};
  }
  std::filesystem::path StartMarker() const { return dir_.Path() / "service-started"; }
  // Empty when no box was written, since the log file then does not exist.
  std::string Boxes() const { return std::filesystem::exists(log_path_) ? test::ReadFile(log_path_) : std::string(); }
  // Boxes are told apart by their captions.
  int BoxCount() const {
    const std::string boxes = Boxes();
    int n = 0;
    for (const char* caption : {"Problem z połączeniem do bazy danych: ", "Import z F++ CS: "})
      for (std::size_t at = boxes.find(caption); at != std::string::npos; at = boxes.find(caption, at + 1)) ++n;
    return n;
  }

  test::TempDir dir_;
  // Members initialize in declaration order, so dir_ exists before this path and the environment
  // variable that uses it.
  std::filesystem::path log_path_ = dir_.Path() / "boxes.log";
  // For the fixture's lifetime, message boxes are appended to the log file instead of being shown.
  ScopedEnv message_log_{"ZEVAZAV_MESSAGE_LOG", log_path_.string()};
  TPassDM pass_dm_;
  // One entry per sleep call, holding the milliseconds requested.
  std::vector<unsigned> sleeps_;
  bool debug_marker_ = false;
};

class TdmOnCrmDatabase : public TdmTest {
 protected:
  CrmDatabase db_;
};

TEST_F(TdmOnCrmDatabase, ConnectsAsAdministratorWithThePasswordOfItsCopy) {
  TDM dm(Settings(OnServer(db_.Path())));
  dm.DataModuleCreate();
  EXPECT_TRUE(dm.DbConnected());
  // The password lookup found this copy's row, which holds the administrator password.
  EXPECT_EQ(pass_dm_.Password(), test::Sysdba().password);
  // The stored name is the host and path joined, which equals the database's own host:path name.
  EXPECT_EQ(dm.DatabaseName(), db_.Name());
  EXPECT_TRUE(dm.BazaDanych().Attached());
  EXPECT_EQ(Boxes(), "");
  // Closing ends the connection, and DbConnected turns false.
  dm.CloseBazaDanych();
  EXPECT_FALSE(dm.DbConnected());
}

struct PasswordCase {
  const char* name;
  // An empty string means no script; the test checks its first character.
  const char* script;                   // run before the lookup
  std::optional<std::string> expected;  // nothing: the server's administrator password
};

class PasswordLookup : public TdmOnCrmDatabase, public testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordLookup, ReadsTheRowOfThisCopy) {
  if (*GetParam().script) ExecuteScript(db_.Name(), GetParam().script);
  pass_dm_.GetSysdbaPassword(test::ServerHost() + ":", db_.Path());
  // A case without an expected value wants the server's administrator password.
  EXPECT_EQ(pass_dm_.Password(), GetParam().expected.value_or(test::Sysdba().password));
}

// The value comes from WARTSTRING, and a null reads as "". With no row for this copy a fixed
// fallback is used. When the lookup itself fails, the password is "".
INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordLookup,
    testing::Values(PasswordCase{"row", "", std::nullopt},
                    PasswordCase{"polish_value", "update PARAMETRY set WARTSTRING = 'hasło_źdźbło'", "hasło_źdźbło"},
                    PasswordCase{"empty_value", "update PARAMETRY set WARTSTRING = ''", ""},
                    PasswordCase{"null_value", "update PARAMETRY set WARTSTRING = null", ""},
                    PasswordCase{"no_row", "delete from PARAMETRY", "quillodex"},
                    PasswordCase{"row_of_another_copy_only", "update PARAMETRY set IDREPKOPIE = 2", "quillodex"},
                    PasswordCase{"lookup_fails", "drop table PARAMETRY", ""}),
    [](const testing::TestParamInfo<PasswordCase>& param_info) { return std::string(param_info.param.name); });

TEST_F(TdmOnCrmDatabase, FallbackAndApplicationPasswordsAreSettings) {
  ExecuteScript(db_.Name(), "delete from PARAMETRY");
  {
    ScopedEnv fallback("ZEVAZAV_FALLBACK_PASSWORD", "inne");
    // A fresh TPassDM in each block, because a password once found is kept.
    TPassDM pass;
    pass.GetSysdbaPassword(test::ServerHost() + ":", db_.Path());
    EXPECT_EQ(pass.Password(), "inne");
  }
  // This variable sets the password the lookup logs in with. A wrong one makes the login fail, and
  // the password ends up "".
  ScopedEnv app("ZEVAZAV_APP_PASSWORD", "wrong-password");
  TPassDM pass;
  pass.GetSysdbaPassword(test::ServerHost() + ":", db_.Path());
  EXPECT_EQ(pass.Password(), "");  // the lookup's login failed
}

TEST_F(TdmOnCrmDatabase, PasswordOnceFoundIsKept) {
  pass_dm_.GetSysdbaPassword(test::ServerHost() + ":", db_.Path());
  ASSERT_EQ(pass_dm_.Password(), test::Sysdba().password);
  // The second lookup goes to an unreachable target and does not replace the password already
  // found.
  pass_dm_.GetSysdbaPassword("127.0.0.1/1:", "/nowhere.fdb");
  EXPECT_EQ(pass_dm_.Password(), test::Sysdba().password);
}

TEST_F(TdmOnCrmDatabase, HostWithoutColonGetsOneForTheLookupOnly) {
  TargetPath target = OnServer(db_.Path());
  target.host = test::ServerHost();  // no ":"
  TdmSettings settings = Settings(target);
  // No start command, so no retry is made after the connection fails.
  settings.server_start_command = "";
  TDM dm(settings);
  EXPECT_THROW(dm.DataModuleCreate(), Error);
  // The lookup reached the database through "host:path" ...
  EXPECT_EQ(pass_dm_.Password(), test::Sysdba().password);
  // ... while the main connection joined host and path as they are.
  EXPECT_EQ(dm.DatabaseName(), test::ServerHost() + db_.Path());
  EXPECT_NE(Boxes().find("\"" + test::ServerHost() + db_.Path() + "\"\n"), std::string::npos) << Boxes();
}

TEST_F(TdmTest, ConnectionErrorBoxQuotesTheTrimmedMessageAndTheDatabaseName) {
  const std::string host = "127.0.0.2/" + std::to_string(test::FreePort()) + ":";
  TDM dm(Settings({host, "/data/", "crm.fdb"}));
  try {
    dm.DataModuleCreate();
    FAIL() << "no error";
  } catch (const fb::TargetDatabaseError& e) {
    const std::string message = e.what();
    // The box holds the trimmed error message and then the joined connection path, each in quotes.
    EXPECT_EQ(Boxes(), std::string(kBoxStart) + text::Trim(message) + "\"\r\n\r\nŚcieżka połączenia:\r\n\"" + host +
                           "/data/crm.fdb\"\n");
    EXPECT_NE(e.Code(), 0);
  }
  EXPECT_FALSE(dm.DbConnected());
  // The password lookup failed without writing a box.
  EXPECT_EQ(pass_dm_.Password(), "");  // the lookup failed too, quietly
  EXPECT_TRUE(sleeps_.empty());        // not a local name: no retry
  EXPECT_FALSE(std::filesystem::exists(StartMarker()));
}

struct RetryCase {
  const char* name;
  const char* host_prefix;  // followed by "/<free port>:"
  bool retries;
};

class LocalServerRetry : public TdmTest, public testing::WithParamInterface<RetryCase> {};

TEST_P(LocalServerRetry, StartsTheServiceOnceAndRetriesAfterTheWait) {
  // The host is followed by a free port, so every connect attempt fails.
  const std::string host = std::string(GetParam().host_prefix) + "/" + std::to_string(test::FreePort()) + ":";
  TDM dm(Settings({host, "/data/", "crm.fdb"}));
  testing::internal::CaptureStderr();
  // Only one box appears even when a retry is made.
  EXPECT_THROW(dm.DataModuleCreate(), fb::TargetDatabaseError);
  const std::string stderr_text = testing::internal::GetCapturedStderr();
  EXPECT_EQ(BoxCount(), 1) << Boxes();
  EXPECT_TRUE(Boxes().starts_with(kBoxStart)) << Boxes();
  EXPECT_FALSE(dm.DbConnected());
  if (GetParam().retries) {
    EXPECT_NE(stderr_text.find("Uruchamianie serwera Firebird ..."), std::string::npos) << stderr_text;
    // The retry sleeps 3000 ms once. The marker is written by the start command, possibly after
    // the call returns, hence the wait.
    EXPECT_EQ(sleeps_, std::vector<unsigned>{3000});
    EXPECT_TRUE(test::WaitUntil([&] { return std::filesystem::exists(StartMarker()); }, 10s));
  } else {
    EXPECT_EQ(stderr_text.find("Uruchamianie serwera Firebird"), std::string::npos) << stderr_text;
    EXPECT_TRUE(sleeps_.empty());
    EXPECT_FALSE(std::filesystem::exists(StartMarker()));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LocalServerRetry,
                         testing::Values(RetryCase{"loopback_address", "127.0.0.1", true},
                                         RetryCase{"localhost_lower", "localhost", true},
                                         RetryCase{"localhost_mixed_case", "LocalHost", true},
                                         RetryCase{"other_loopback_address", "127.0.0.2", false},
                                         RetryCase{"loopback_not_at_the_start", "x127.0.0.1", false}),
                         [](const testing::TestParamInfo<RetryCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

TEST_F(TdmTest, EmptyStartCommandMeansNoRetry) {
  TdmSettings settings = Settings({"127.0.0.1/" + std::to_string(test::FreePort()) + ":", "/data/", "crm.fdb"});
  settings.server_start_command = "";
  TDM dm(settings);
  // A local host with an empty start command still fails with one box, but without a retry.
  EXPECT_THROW(dm.DataModuleCreate(), fb::TargetDatabaseError);
  EXPECT_TRUE(sleeps_.empty());
  EXPECT_EQ(BoxCount(), 1);
}

TEST_F(TdmTest, DatabaseWithoutOperatorOnANonLocalPathFailsTheConnect) {
  // A plain path goes to the embedded engine: not a local server name.
  const std::string path = (dir_.Path() / "bez_operatora.fdb").string();
  // An empty database has no OPERATOR table, so the module's check reading OPERATOR fails after
  // the attach has succeeded.
  fb::Connection::CreateDatabase(path, {"SYSDBA", ""});
  {
    TDM dm(Settings({"", dir_.Path().string() + "/", "bez_operatora.fdb"}));
    try {
      dm.DataModuleCreate();
      FAIL() << "no error";
    } catch (const fb::TargetDatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find("OPERATOR"), std::string::npos) << e.what();
    }
    EXPECT_EQ(BoxCount(), 1);
    EXPECT_FALSE(dm.DbConnected());
    EXPECT_TRUE(dm.BazaDanych().Attached());  // the connection itself is open
    // An empty host is not a local server name, so no retry sleep is made.
    EXPECT_TRUE(sleeps_.empty());
    dm.CloseBazaDanych();
  }
  // The database is dropped only after the module is destroyed at the end of the block above.
  fb::Connection c;
  c.Attach(path, {"SYSDBA", ""});
  c.DropDatabase();
}

TEST_F(TdmTest, DatabaseWithoutOperatorOnALocalServerIsFoundOpenByTheRetry) {
  // Only what the password lookup needs.
  test::TestDatabase db;
  ExecuteScript(db.Name(),
                "create generator BAZA_NR\n^\nset generator BAZA_NR to 1\n^\n"
                "create table PARAMETRY (NAME varchar(80), IDREPKOPIE integer, WARTSTRING varchar(250))\n^\n"
                "grant select on PARAMETRY to user PLANER\n^\ngrant usage on generator BAZA_NR to user PLANER\n^\n"
                "insert into PARAMETRY values ('T_NIE_MNAOCO_VMGRBHAE', 1, '" +
                    test::Sysdba().password + "')");
  TDM dm(Settings(OnServer(db.Path())));
  // No OPERATOR table exists here either, yet on a local server DataModuleCreate returns without
  // an error or box after one 3000 ms retry sleep. The connection is left attached but not marked
  // connected.
  EXPECT_NO_THROW(dm.DataModuleCreate());
  EXPECT_EQ(Boxes(), "");
  EXPECT_FALSE(dm.DbConnected());
  EXPECT_TRUE(dm.BazaDanych().Attached());
  EXPECT_EQ(sleeps_, std::vector<unsigned>{3000});
  dm.CloseBazaDanych();
}

// dm_ belongs to the derived fixture, so it is destroyed before the base's database.
class ConnectedTdm : public TdmOnCrmDatabase {
 protected:
  void SetUp() override {
    dm_ = std::make_unique<TDM>(Settings(OnServer(db_.Path())));
    dm_->DataModuleCreate();
    ASSERT_TRUE(dm_->DbConnected());
  }
  // The lock rows as "key:session", in key order.
  std::vector<std::string> Locks() {
    return db_.Column("select IDBLOKADY || ':' || IDSESJI from BLOKADY order by IDBLOKADY");
  }
  // How many statements deleting locks the module's connection has prepared.
  std::int64_t PreparedDeletes() {
    // Counts statements of every attachment other than the counting session, that is, of the
    // module's connection.
    return db_.Integer(
        "select count(*) from MON$STATEMENTS where MON$SQL_TEXT containing 'DELETE FROM BLOKADY' "
        "and MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
  }

  std::unique_ptr<TDM> dm_;
};

TEST_F(ConnectedTdm, GetIResReadsOneValueOrTheDefault) {
  // GetIRes returns the first column of the first row.
  EXPECT_EQ(dm_->GetIRes("select count(*) from OPERATOR", -1), 1);
  // When no row comes back, the default is returned.
  EXPECT_EQ(dm_->GetIRes("select IDOPERATORA from OPERATOR where IDOPERATORA < 0", -7), -7);
  // An aggregate over no rows returns one null row, which reads as 0 rather than the default.
  EXPECT_EQ(dm_->GetIRes("select max(IDOPERATORA) from OPERATOR where IDOPERATORA < 0", -7), 0);
  // GetIRes ends its read transaction before returning.
  EXPECT_FALSE(dm_->TransactionR().Active());
}

TEST_F(ConnectedTdm, GetIResSeesOnlyCommittedWork) {
  // The insert runs on the main transaction, while GetIRes reads through TransactionR. The count
  // therefore stays 1 until the commit.
  fb::Query insert(dm_->BazaDanych(), dm_->Transaction(), "insert into OPERATOR (LOGIN) values ('NOWY')");
  StartTrans(dm_->Transaction(), "");
  insert.Execute();
  EXPECT_EQ(dm_->GetIRes("select count(*) from OPERATOR", -1), 1);
  CommitTrans(dm_->Transaction(), "");
  EXPECT_EQ(dm_->GetIRes("select count(*) from OPERATOR", -1), 2);
}

// The stages begin their units of work on the main transaction themselves; a
// statement that would begin one unnoticed is refused instead.
TEST_F(ConnectedTdm, MainTransactionIsNeverStartedByAStatement) {
  fb::Query query(dm_->BazaDanych(), dm_->Transaction(), "select count(*) from OPERATOR");
  // Both statements run on the main transaction while it is not started, so both are refused.
  EXPECT_THROW(query.Open(), Error);
  EXPECT_THROW(dm_->IBSPAT().Execute(), Error);
  EXPECT_FALSE(dm_->Transaction().Active());
  // The other transactions of the module still start on demand.
  fb::Query read(dm_->BazaDanych(), dm_->TransactionR(), "select count(*) from OPERATOR");
  read.Open();
  EXPECT_TRUE(dm_->TransactionR().Active());
  // Rolled back so the module's read transaction is not left open for the remaining steps.
  RollbackTrans(dm_->TransactionR(), "");
  StartTrans(dm_->Transaction(), "");
  query.Open();
  EXPECT_EQ(query.Field(std::size_t{0}).AsInteger(), 1);
  query.Close();
  CommitTrans(dm_->Transaction(), "");
}

TEST_F(ConnectedTdm, GetIResErrorRollsBackAndPassesOn) {
  // Bad SQL raises, and the read transaction is rolled back, so the next call works on a clean
  // state.
  EXPECT_THROW(dm_->GetIRes("select nothing from NOWHERE", 0), fb::TargetDatabaseError);
  EXPECT_FALSE(dm_->TransactionR().Active());
  EXPECT_EQ(dm_->GetIRes("select 5 from RDB$DATABASE", 0), 5);
}

TEST_F(ConnectedTdm, LockIsPlacedRefusedForAnotherSessionAndReleased) {
  int key = 0;
  // 100 and 7 identify the object and 11 is the session. On success the new lock's positive key is
  // stored.
  ASSERT_TRUE(dm_->ZalozBlokade(100, 7, 11, key));
  EXPECT_GT(key, 0);
  EXPECT_EQ(Locks(), std::vector<std::string>{std::to_string(key) + ":11"});

  int other = 12345;
  EXPECT_FALSE(dm_->ZalozBlokade(100, 7, 12, other));
  // A refusal stores the negative of the holding lock's key. No box is written for it.
  EXPECT_EQ(other, -key);  // the refusal's key, as it came
  EXPECT_EQ(Boxes(), "");

  dm_->UsunBlokade(key);
  EXPECT_TRUE(Locks().empty());
  // Releasing commits the delete and ends T_BLOKADY.
  EXPECT_FALSE(dm_->T_BLOKADY().Active());
}

TEST_F(ConnectedTdm, UsunBlokadeWithKeyZeroOrLessExecutesNothing) {
  int key = 0;
  ASSERT_TRUE(dm_->ZalozBlokade(100, 1, 1, key));
  // A key of zero or less prepares no delete statement at all; only the positive key below does.
  dm_->UsunBlokade(0);
  dm_->UsunBlokade(-key);
  EXPECT_EQ(PreparedDeletes(), 0);
  EXPECT_EQ(Locks().size(), 1u);
  dm_->UsunBlokade(key);
  EXPECT_EQ(PreparedDeletes(), 1);
}

TEST_F(ConnectedTdm, UsunBlokadeOnADeadConnectionExecutesNothing) {
  int key = 0;
  ASSERT_TRUE(dm_->ZalozBlokade(100, 1, 1, key));
  // The administrator ends the module's attachment from outside.
  ExecuteScript(db_.Name(),
                "delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> CURRENT_CONNECTION and MON$SYSTEM_FLAG = 0");
  // The release finds the connection dead. It marks the module unconnected and detaches without
  // raising, and the committed lock row remains.
  EXPECT_NO_THROW(dm_->UsunBlokade(key));
  EXPECT_FALSE(dm_->DbConnected());
  EXPECT_FALSE(dm_->BazaDanych().Attached());
  EXPECT_EQ(Locks().size(), 1u);
  EXPECT_NO_THROW(dm_->UsunBlokade(key));  // and later calls stay quiet
}

TEST_F(ConnectedTdm, FailingLockProcedureIsSwallowedAndShownOnlyWithTheDebugMarker) {
  // Another party's uncommitted lock row on the same object makes the
  // procedure's insert fail at once (its transaction does not wait).
  fb::Connection other;
  other.Attach(db_.Name(), test::Sysdba());
  fb::Transaction pending(other);
  fb::Query(other, pending, "insert into BLOKADY (TYPOBIEKTU, IDOBIEKTU, IDSESJI) values (100, 5, 99)").Execute();

  for (bool marker : {false, true}) {
    debug_marker_ = marker;
    int key = 777;
    // The failure makes ZalozBlokade return false, and T_BLOKADY is ended.
    EXPECT_FALSE(dm_->ZalozBlokade(100, 5, 1, key));
    EXPECT_EQ(key, 777);  // the error came before the key was stored
    EXPECT_FALSE(dm_->T_BLOKADY().Active());
    // BoxCount is cumulative. The run without the marker comes first and adds none, and the run
    // with it adds exactly one.
    EXPECT_EQ(BoxCount(), marker ? 1 : 0) << Boxes();
  }
  EXPECT_TRUE(Boxes().starts_with("Import z F++ CS: ")) << Boxes();
  // Rolling back releases the other party's row.
  pending.Rollback();
}

TEST_F(ConnectedTdm, LockWithoutAConnectionRaises) {
  dm_->CloseBazaDanych();
  int key = 3;
  try {
    dm_->ZalozBlokade(100, 1, 1, key);
    FAIL() << "no error";
  } catch (const fb::TargetDatabaseError& e) {
    // The code is the one a call without a connection raises.
    EXPECT_EQ(e.Code(), 335544324);
  }
  // The key is left untouched, and releasing without a connection stays quiet.
  EXPECT_EQ(key, 3);
  EXPECT_NO_THROW(dm_->UsunBlokade(1));
}

TEST(TdmProcess, CreationErrorLeavesTheModuleWithoutAConnection) {
  test::TempDir dir;
  ScopedEnv log("ZEVAZAV_MESSAGE_LOG", (dir.Path() / "boxes.log").string());
  TPassDM pass;
  TdmSettings settings =
      DefaultTdmSettings({"127.0.0.2/" + std::to_string(test::FreePort()) + ":", "/x/", "y.fdb"}, [] { return false; });
  settings.pass_dm = &pass;
  try {
    // CreateDM raises because nothing listens at the address. ShowDefaultErrorReport then writes a
    // box captioned with the second caption and the exception text.
    CreateDM(settings);
    FAIL() << "no error";
  } catch (const std::exception& e) {
    ShowDefaultErrorReport(e);
    const std::string boxes = test::ReadFile(dir.Path() / "boxes.log");
    EXPECT_NE(boxes.find("\nImport z F++ CS: " + std::string(e.what()) + "\n"), std::string::npos) << boxes;
  }
  // The process-wide module still exists after a failed creation, only unconnected.
  ASSERT_TRUE(DMExists());
  EXPECT_FALSE(DM().DbConnected());
  int key = 0;
  EXPECT_THROW(DM().ZalozBlokade(100, 1, 1, key), fb::TargetDatabaseError);
  EXPECT_NO_THROW(DM().UsunBlokade(5));
  FreeDM();
  EXPECT_FALSE(DMExists());
  // After FreeDM, DM() raises instead of returning a module.
  EXPECT_THROW(DM(), Error);
}

}  // namespace
}  // namespace zv
