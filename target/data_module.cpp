/*
 * Keeps the process's single CRM data module: one administrator connection with its transactions,
 * queries and procedure calls, all built on that connection. DataModuleCreate finds the password,
 * then opens and tests the connection. When that fails for a local server with a start command, it
 * starts the service, waits and tries once more; each final failure is shown in a box before it is
 * raised. The lock calls run their own short transaction on T_BLOKADY, committing on success and
 * rolling back on a call error. CreateDM, DM, DMExists and FreeDM reach the one instance through a
 * function-local static.
 */
#include "target/data_module.h"

#include <memory>

#include "platform/application.h"
#include "platform/error.h"
#include "platform/message_box.h"
#include "platform/system.h"
#include "platform/text.h"
#include "target/target_settings.h"
#include "target/transaction_helpers.h"

namespace zv {
namespace {

constexpr char kConnectionErrorCaption[] = "Problem z połączeniem do bazy danych";

std::unique_ptr<TDM>& Instance() {
  static std::unique_ptr<TDM> instance;
  return instance;
}

}  // namespace

TdmSettings DefaultTdmSettings(TargetPath target, std::function<bool()> debug_marker_present) {
  TdmSettings settings;
  settings.target = std::move(target);
  settings.debug_marker_present = std::move(debug_marker_present);
  settings.server_start_command = FirebirdStartCommand();
  return settings;
}

// Members are built in declaration order: pass_dm_ reads settings_, which is declared before it,
// and the connection exists before the transactions, queries and procedures that take it.
TDM::TDM(TdmSettings settings)
    : settings_(std::move(settings)),
      pass_dm_(settings_.pass_dm ? *settings_.pass_dm : PassDM()),
      Transaction_(BazaDanych_, fb::kReadCommittedWait),
      TransactionR_(BazaDanych_, fb::kReadCommittedNowait),
      T_BLOKADY_(BazaDanych_, fb::kReadCommittedNowait),
      IBTransaction1_(BazaDanych_, fb::kReadCommittedWait),
      QueryR_(BazaDanych_, TransactionR_),
      QueryW_(BazaDanych_, Transaction_),
      IBSP_BeforeAfter_(BazaDanych_, Transaction_),
      Q_USUNBLOKADE_(BazaDanych_, T_BLOKADY_, "DELETE FROM BLOKADY WHERE IDBLOKADY=:ID"),
      ibqKONFIMPORT_(BazaDanych_, Transaction_, "select * from KONFIMPORT WHERE IDKONFIMPORT = :aIDKONFIMPORT"),
      ibqPytanie_(BazaDanych_, IBTransaction1_),
      IBSPKH_(BazaDanych_, Transaction_, "SP_IMPORTUJKONTRAHENTA"),
      IBSPKO_(BazaDanych_, Transaction_, "SP_IMPORTKONTAKTY"),
      IBSPTW_(BazaDanych_, Transaction_, "SP_IMPORTUJTOWAR"),
      IBSPAT_(BazaDanych_, Transaction_, "SP_ARCHIWUM_TOWAR"),
      IBSPFH_(BazaDanych_, Transaction_, "SP_IMPORTUJFAKHEAD"),
      IBSPFD_(BazaDanych_, Transaction_, "SP_IMPORTUJFAKDETAIL"),
      IBSPFW_(BazaDanych_, Transaction_, "SP_IMPORTUJFAKWPLATY"),
      IBSPMH_(BazaDanych_, Transaction_, "SP_IMPORTUJMAGHEAD"),
      IBSPMD_(BazaDanych_, Transaction_, "SP_IMPORTUJMAGDETAIL"),
      IBSPUMD_(BazaDanych_, Transaction_, "SP_USUN_MAGDETAIL"),
      IBSP_(BazaDanych_, Transaction_),
      SP_ZALOZBLOKADE_(BazaDanych_, T_BLOKADY_, "SP_ZALOZBLOKADE") {
  // A sleep supplied by tests replaces the real one.
  if (!settings_.sleep) settings_.sleep = platform::SleepMs;
  // The import's units of work are started by the stages themselves.
  Transaction_.RequireExplicitStart(true);
}

void TDM::DataModuleCreate() {
  pass_dm_.GetSysdbaPassword(settings_.target.host, settings_.target.path + settings_.target.file);
  credentials_ = {"sysdba", pass_dm_.Password()};
  Transaction_.SetParams(fb::kReadCommittedWait);
  try {
    OpenBazaDanych();
  } catch (const std::exception& first) {
    if (!IsLocalServerName() || settings_.server_start_command.empty()) {
      ReportConnectionError(first);
      throw;
    }
    platform::ShowProgressWindow("Uruchamianie serwera Firebird ...");
    platform::RunHidden(settings_.server_start_command);
    // The one retry waits server_start_wait_ms, 3000 by default; its failure is shown and raised
    // with no further try.
    settings_.sleep(settings_.server_start_wait_ms);
    try {
      OpenBazaDanych();
    } catch (const std::exception& second) {
      ReportConnectionError(second);
      throw;
    }
  }
}

void TDM::OpenBazaDanych() {
  BazaDanychBeforeConnect();
  // Opening a connection that is already open does nothing, not even the test.
  if (BazaDanych_.Attached()) return;
  BazaDanych_.Attach(database_name_, credentials_);
  BazaDanychAfterConnect();
}

void TDM::BazaDanychBeforeConnect() {
  // Host "srv:", path "/data/" and file "crm.fdb" give "srv:/data/crm.fdb".
  database_name_ = settings_.target.host + settings_.target.path + settings_.target.file;
}

void TDM::BazaDanychAfterConnect() {
  TestDB();
  // Set only once TestDB passes, so an attachment that cannot read OPERATOR does not count as
  // connected.
  db_connected_ = true;
}

void TDM::CloseBazaDanych() noexcept {
  BazaDanych_.Close();
  BazaDanychAfterDisconnect();
}

bool TDM::IsLocalServerName() const {
  // The address is matched as written and localhost in any case, both as prefixes.
  return database_name_.starts_with("127.0.0.1") || text::UpperCase(database_name_).starts_with("LOCALHOST");
}

void TDM::ReportConnectionError(const std::exception& error) {
  const std::string text = std::string("Wystąpił problem z połączeniem z bazą danych!\r\n") + "\r\n" +
                           "Komunikat błędu:\r\n" + "\"" + text::Trim(error.what()) + "\"\r\n" + "\r\n" +
                           "Ścieżka połączenia:\r\n" + "\"" + database_name_ + "\"";
  platform::ShowMessageBox(kConnectionErrorCaption, text);
  db_connected_ = false;
}

void TDM::TestDB() {
  StartTrans(TransactionR_, "DataModule.TestDB");
  QueryR_.Close();
  QueryR_.SetSql("select 1 from operator");
  QueryR_.Open();
  QueryR_.Close();
  CommitTrans(TransactionR_, "DataModule.TestDB");
}

int TDM::GetIRes(const std::string& sql, int default_value) {
  QueryR_.Close();
  StartTrans(TransactionR_, "TDM.GetIRes");
  try {
    QueryR_.SetSql(sql);
    QueryR_.Open();
    int result = default_value;
    // With no row the default stands; select count(*) always yields one row.
    if (!QueryR_.Eof()) result = QueryR_.Field(std::size_t{0}).AsInteger();
    QueryR_.Close();
    CommitTrans(TransactionR_, "TDM.GetIRes");
    return result;
  } catch (...) {
    RollbackTrans(TransactionR_, "TDM.GetIRes");
    throw;
  }
}

bool TDM::ZalozBlokade(int object_kind, int object_key, int session, int& lock_key) {
  StartTrans(T_BLOKADY_, "DataModule.ZalozBlokade");
  try {
    SP_ZALOZBLOKADE_.Param("ATYPOBIEKTU").SetInteger(object_kind);
    SP_ZALOZBLOKADE_.Param("AIDOBIEKTU").SetInteger(object_key);
    SP_ZALOZBLOKADE_.Param("AIDSESJI").SetInteger(session);
    SP_ZALOZBLOKADE_.Execute();
    lock_key = SP_ZALOZBLOKADE_.Param("OIDBLOKADY").AsInteger();
    CommitTrans(T_BLOKADY_, "DataModule.ZalozBlokade");
    return lock_key > 0;
  } catch (const std::exception& e) {
    try {
      RollbackTrans(T_BLOKADY_, "DataModule.ZalozBlokade");
    } catch (const std::exception&) {
      // The lock was not placed either way; the first error is the one that matters.
    }
    if (settings_.debug_marker_present()) platform::ShowMessageBox(kApplicationTitle, e.what());
    return false;
  }
}

void TDM::UsunBlokade(int lock_key) {
  if (!DbConnected()) return;
  if (!BazaDanych_.CheckAlive()) {
    BazaDanychAfterDisconnect();
    return;
  }
  // Liveness is probed before the key is tested, so even a key of 0 marks a dead connection
  // disconnected.
  if (lock_key <= 0) return;
  StartTrans(T_BLOKADY_, "DataModule.UsunBlokade");
  try {
    Q_USUNBLOKADE_.Param(std::size_t{0}).SetInteger(lock_key);
    Q_USUNBLOKADE_.Execute();
    CommitTrans(T_BLOKADY_, "DataModule.UsunBlokade");
  } catch (const std::exception&) {
    try {
      RollbackTrans(T_BLOKADY_, "DataModule.UsunBlokade");
    } catch (const std::exception&) {
      // Nothing is shown and nothing passes on: the lock stays for the CRM to clear.
    }
  }
}

void CreateDM(TdmSettings settings) {
  // Stored before DataModuleCreate runs, so a replaced instance is destroyed first and DM()
  // reaches the new one even while it connects.
  Instance() = std::make_unique<TDM>(std::move(settings));
  Instance()->DataModuleCreate();
}

TDM& DM() {
  if (!Instance()) throw Error("Moduł bazy docelowej nie został utworzony");
  return *Instance();
}

bool DMExists() noexcept { return Instance() != nullptr; }

void FreeDM() noexcept {
  // Closing before reset lets every dependent release its handles while all members still exist.
  if (Instance()) Instance()->CloseBazaDanych();
  Instance().reset();
}

void ShowDefaultErrorReport(const std::exception& error) { platform::ShowMessageBox(kApplicationTitle, error.what()); }

}  // namespace zv
