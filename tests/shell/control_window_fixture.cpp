/*
 * Implements the fixtures for the control window tests. ControlWindowTest runs a TZEVAZAVMain form
 * on a loop thread inside a temporary working directory and talks to it by window messages, while
 * reply_ collects what comes back. ControlWindowRunTest adds a connected target data module and
 * source import module. It also adds helpers that read and change the target database directly:
 * the import configuration row, its schedule columns, the lock table and other attachments. SetUp
 * must run before Create, and TearDown destroys the form before restoring the directory and
 * clearing the parameters.
 */
#include "tests/shell/control_window_fixture.h"

#include <fmt/format.h>

#include <algorithm>
#include <ostream>

#include "platform/text.h"
#include "shell/command_line.h"
#include "source/dm_import_fppcs.h"
#include "target/data_module.h"
#include "target/query.h"
#include "target/stored_procedure.h"
#include "target/transaction.h"
#include "tests/support/files.h"
#include "tests/support/wait_until.h"

namespace zv::test {
namespace {

namespace fs = std::filesystem;

// Quotes text as an SQL string literal by doubling each single quote, so it's becomes 'it''s'.
std::string Literal(std::string_view text) { return "'" + text::ReplaceAll(text, "'", "''") + "'"; }

// Keeps a NULL column distinct from a real date.
std::optional<TDateTime> OptionalDateTime(const fb::Value& value) {
  if (value.IsNull()) return std::nullopt;
  return value.AsDateTime();
}

}  // namespace

void ControlWindowTest::SetUp() {
  old_cwd_ = fs::current_path();
  // Files the form writes with relative paths land in the temporary directory.
  fs::current_path(work_.Path());
}

void ControlWindowTest::TearDown() {
  // The form is destroyed on the loop's thread before the working directory is restored.
  loop_.Run([this] { form_.reset(); });
  fs::current_path(old_cwd_);
  SetProcessParameters({});
}

void ControlWindowTest::Create(std::vector<std::string> parameters, bool debug) {
  // With debug set, an empty Debug.txt is written into the working directory before the form is
  // made.
  if (debug) WriteFile("Debug.txt", "");
  // Parameters are set before the form is constructed on the loop thread.
  SetProcessParameters(std::move(parameters));
  loop_.Run([this] {
    form_ = std::make_unique<TZEVAZAVMain>(loop_.Loop(), operations_);
    // Kept so Send can reach the window from the test thread.
    handle_ = form_->Handle();
  });
}

platform::LResult ControlWindowTest::Send(std::uint32_t id, platform::WParam w, platform::LParam l) {
  return platform::SendMessage(handle_, id, w, l);
}

// The reply window's handle is passed as the LParam of kStart.
platform::LResult ControlWindowTest::Start(platform::WParam w) { return Send(msg::kStart, w, reply_.Handle()); }

std::vector<std::string> ControlWindowTest::Memo() {
  // Read on the loop thread, where the form lives.
  return OnLoop([this] { return form_->Memo(); });
}

void PrintTo(const LockRow& row, std::ostream* os) {
  *os << "{" << row.id_blokady << ", " << row.typ_obiektu << ", " << row.id_obiektu << ", " << row.id_sesji << "}";
}

// 2024-03-02 plus 0.25 day is 06:00, and 2024-03-01 plus 0.5 is 12:00. These are the same times
// InsertConfiguration writes into DATANASTEPNEGO and DATAOSTATNIEGO.
const TDateTime ControlWindowRunTest::kOldNextRun = EncodeDate(2024, 3, 2) + 0.25;
const TDateTime ControlWindowRunTest::kOldLastRun = EncodeDate(2024, 3, 1) + 0.5;

void ControlWindowRunTest::SetUp() {
  ControlWindowTest::SetUp();
  fs::create_directory(LogDir());
  // The host followed by ':' and the database path make up the connection. pass_dm_ is handed over
  // by pointer, so it must outlive the module.
  TdmSettings settings = DefaultTdmSettings({ServerHost() + ":", "", db_.Path()}, [] { return false; });
  settings.pass_dm = &pass_dm_;
  CreateDM(settings);
  // Every later helper needs the target connected, so the test stops here if it is not.
  ASSERT_TRUE(DM().DbConnected());
  CreateDMImportFPPCS(false);
}

void ControlWindowRunTest::TearDown() {
  // A run still going uses both modules until its end report.
  const auto messages = reply_.Messages();
  const bool started = std::any_of(messages.begin(), messages.end(),
                                   [](const auto& m) { return m.id == msg::kStatusLine || m.id == msg::kRunRefused; });
  if (started) WaitEndOfRun();
  ControlWindowTest::TearDown();
  // The source connection is closed and the data module freed only after the form is gone, the
  // reverse of SetUp's order.
  DMImportFPPCS().dbFPPCS().Close();
  FreeDM();
}

void ControlWindowRunTest::InsertConfiguration(const std::string& katalog1, const std::string& haslo) {
  // Every text value goes through Literal. INTERWALAUTOIMP holds 1899-12-31, which is 1.0 in the
  // day count where 1899-12-30 is 0, and JESTURUCHOMIONY starts at 1.
  Sql(fmt::format(
      "INSERT INTO KONFIMPORT (IDKONFIMPORT, NAZWA, OPCJE, OPCJEIMPORTU, OPCJEAKTUALIZACJI, WERSJAZRODLA,\n"
      "  IDOPERATORA, IDODDZIALU, OKRESANALIZY, KATALOG1, NAZWASKROTKON, MAGAZYNDEF, SERWER, LOGIN, HASLO,\n"
      "  DATAOSTATNIEGO, DATANASTEPNEGO, INTERWALAUTOIMP, JESTURUCHOMIONY)\n"
      "VALUES ({}, 'Import testowy', 0, 0, 0, 3, 1, {}, 0, {}, 'DETALICZNY', 'MAGAZYN GŁÓWNY', {}, {}, {},\n"
      "  '2024-03-01 12:00:00', '2024-03-02 06:00:00', '1899-12-31 00:00:00', 1)",
      kKey, kBranch, Literal(katalog1), Literal(source_.ConnectionString()), Literal(StandinServer::kUser),
      Literal(haslo)));
}

void ControlWindowRunTest::CreateConfigured(bool debug) {
  // The log directory doubles as KATALOG1. The configuration row must exist before kConfigure
  // names its key.
  InsertConfiguration(LogDir());
  Create({"-tavrol", "-ID=r"}, debug);
  Send(msg::kConfigure, kSession, kKey);
}

ScheduleColumns ControlWindowRunTest::Schedule() {
  ScheduleColumns columns;
  // Columns that are NULL stay empty, and so does every column if no row has kKey.
  db_.ForEachRow(
      "SELECT DATAOSTATNIEGO, DATANASTEPNEGO, DATAURUCHOMIENA, JESTURUCHOMIONY FROM KONFIMPORT "
      "WHERE IDKONFIMPORT = " +
          std::to_string(kKey),
      [&](const fb::Query& row) {
        columns.data_ostatniego = OptionalDateTime(row.Field("DATAOSTATNIEGO"));
        columns.data_nastepnego = OptionalDateTime(row.Field("DATANASTEPNEGO"));
        columns.data_uruchomienia = OptionalDateTime(row.Field("DATAURUCHOMIENA"));
        const fb::Value running = row.Field("JESTURUCHOMIONY");
        if (!running.IsNull()) columns.jest_uruchomiony = running.AsInteger();
      });
  return columns;
}

std::vector<LockRow> ControlWindowRunTest::Locks() {
  std::vector<LockRow> rows;
  // Ordered by IDBLOKADY so tests can compare whole lists.
  db_.ForEachRow("SELECT IDBLOKADY, TYPOBIEKTU, IDOBIEKTU, IDSESJI FROM BLOKADY ORDER BY IDBLOKADY",
                 [&](const fb::Query& row) {
                   rows.push_back({row.Field("IDBLOKADY").AsInteger(), row.Field("TYPOBIEKTU").AsInteger(),
                                   row.Field("IDOBIEKTU").AsInteger(), row.Field("IDSESJI").AsInteger()});
                 });
  return rows;
}

int ControlWindowRunTest::LockAsAnotherSession(int session) {
  // A connection of its own, so the lock is made and committed outside the data module's
  // connection.
  fb::Connection connection;
  connection.Attach(db_.Name(), Sysdba());
  fb::Transaction transaction(connection);
  fb::StoredProcedure procedure(connection, transaction, "SP_ZALOZBLOKADE");
  transaction.Start();
  procedure.Param("ATYPOBIEKTU").SetInteger(100);
  procedure.Param("AIDOBIEKTU").SetInteger(kKey);
  procedure.Param("AIDSESJI").SetInteger(session);
  procedure.Execute();
  // The procedure's output OIDBLOKADY is read before the commit and returned as the new lock's
  // key.
  const int key = procedure.Param("OIDBLOKADY").AsInteger();
  transaction.Commit();
  return key;
}

void ControlWindowRunTest::CutTargetConnection() {
  // In Firebird, deleting rows of MON$ATTACHMENTS ends those attachments. This cuts every one
  // except the statement's own, including the data module's.
  Sql("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
}

std::optional<std::int64_t> ControlWindowRunTest::WaitEndOfRun() {
  // Each poll rescans all received messages, so end holds the WParam of the last kEndOfRun. It
  // stays empty if none arrives within kWait.
  std::optional<std::int64_t> end;
  WaitUntil(
      [&] {
        for (const auto& m : reply_.Messages())
          if (m.id == msg::kEndOfRun) end = m.wparam;
        return end.has_value();
      },
      kWait);
  return end;
}

std::vector<std::uint32_t> ControlWindowRunTest::MessageIds() {
  std::vector<std::uint32_t> ids;
  // Ids come in the order reply_.Messages gives the messages.
  for (const auto& m : reply_.Messages()) ids.push_back(m.id);
  return ids;
}

}  // namespace zv::test
