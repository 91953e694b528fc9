#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <string>

#include "target/pass_dm.h"
#include "target/query.h"
#include "target/stored_procedure.h"
#include "target/target_path.h"
#include "target/transaction.h"

namespace zv {

// What the target module takes from the rest of the program.
struct TdmSettings {
  TargetPath target;
  // The "debug.txt" marker: the import lock then shows its errors in a message box.
  std::function<bool()> debug_marker_present = [] { return false; };
  // Starts the local Firebird service before the one retry; empty: no retry.
  std::string server_start_command;
  // How long the retry waits for the service; tests observe it instead of waiting.
  std::function<void(unsigned milliseconds)> sleep;
  unsigned server_start_wait_ms = 3000;
  // The administrator-password lookup; the process's PassDM() when null.
  TPassDM* pass_dm = nullptr;
};

// Settings as the process runs: the start command of ZEVAZAV_FB_START_COMMAND,
// a real sleep, the process's PassDM().
TdmSettings DefaultTdmSettings(TargetPath target, std::function<bool()> debug_marker_present);

// The CRM database as the importer uses it: one connection made at start-up
// as the administrator, its transactions and the prepared statements and
// procedure calls of the import. Components are prepared on first use.
//
// Threads: the control window uses the lock (T_BLOKADY) and the configuration
// queries (IBTransaction1, ibqKONFIMPORT); the import thread uses Transaction,
// TransactionR and the import components while a run lasts.
class TDM {
 public:
  explicit TDM(TdmSettings settings);
  TDM(const TDM&) = delete;
  TDM& operator=(const TDM&) = delete;

  // Connects: finds the administrator password, opens the connection and
  // tests it; a local server is started and the open retried once when that
  // fails. A failure is shown in the connection-error box and raised.
  void DataModuleCreate();

  // The database name: host, path and file joined with nothing between them.
  void BazaDanychBeforeConnect();
  // The connection test, then DbConnected.
  void BazaDanychAfterConnect();
  void BazaDanychAfterDisconnect() noexcept { db_connected_ = false; }
  // Closes the connection (the control window's close).
  void CloseBazaDanych() noexcept;

  bool DbConnected() const noexcept { return db_connected_; }
  const std::string& DatabaseName() const noexcept { return database_name_; }

  // Raises when the table OPERATOR cannot be read.
  void TestDB();
  // The first column of the first row of `sql` as an integer (null reads as
  // 0); `default_value` when there is no row. Sees committed data only.
  int GetIRes(const std::string& sql, int default_value);

  // The import lock on one object for one session. True when placed; the
  // key (also a refusal's key of 0 or less) goes to lock_key. Errors of the
  // call are swallowed (shown when the debug marker is present); an error
  // starting the transaction passes on.
  bool ZalozBlokade(int object_kind, int object_key, int session, int& lock_key);
  // Deletes the lock; does nothing for a key of 0 or less or a missing or dead
  // connection; swallows errors of the statement.
  void UsunBlokade(int lock_key);

  fb::Connection& BazaDanych() noexcept { return BazaDanych_; }
  fb::Transaction& Transaction() noexcept { return Transaction_; }
  fb::Transaction& TransactionR() noexcept { return TransactionR_; }
  fb::Transaction& T_BLOKADY() noexcept { return T_BLOKADY_; }
  fb::Transaction& IBTransaction1() noexcept { return IBTransaction1_; }

  fb::Query& QueryR() noexcept { return QueryR_; }
  fb::Query& QueryW() noexcept { return QueryW_; }
  fb::Query& IBSP_BeforeAfter() noexcept { return IBSP_BeforeAfter_; }
  fb::Query& Q_USUNBLOKADE() noexcept { return Q_USUNBLOKADE_; }
  fb::Query& ibqKONFIMPORT() noexcept { return ibqKONFIMPORT_; }
  fb::Query& ibqPytanie() noexcept { return ibqPytanie_; }

  fb::StoredProcedure& IBSPKH() noexcept { return IBSPKH_; }
  fb::StoredProcedure& IBSPKO() noexcept { return IBSPKO_; }
  fb::StoredProcedure& IBSPTW() noexcept { return IBSPTW_; }
  fb::StoredProcedure& IBSPAT() noexcept { return IBSPAT_; }
  fb::StoredProcedure& IBSPFH() noexcept { return IBSPFH_; }
  fb::StoredProcedure& IBSPFD() noexcept { return IBSPFD_; }
  fb::StoredProcedure& IBSPFW() noexcept { return IBSPFW_; }
  fb::StoredProcedure& IBSPMH() noexcept { return IBSPMH_; }
  fb::StoredProcedure& IBSPMD() noexcept { return IBSPMD_; }
  fb::StoredProcedure& IBSPUMD() noexcept { return IBSPUMD_; }
  // Its procedure name is set before each use.
  fb::StoredProcedure& IBSP() noexcept { return IBSP_; }
  fb::StoredProcedure& SP_ZALOZBLOKADE() noexcept { return SP_ZALOZBLOKADE_; }

 private:
  void OpenBazaDanych();
  void ReportConnectionError(const std::exception& error);
  bool IsLocalServerName() const;

  TdmSettings settings_;
  TPassDM& pass_dm_;
  std::string database_name_;
  fb::Credentials credentials_;
  std::atomic<bool> db_connected_{false};

  fb::Connection BazaDanych_;
  fb::Transaction Transaction_;
  fb::Transaction TransactionR_;
  fb::Transaction T_BLOKADY_;
  fb::Transaction IBTransaction1_;
  fb::Query QueryR_;
  fb::Query QueryW_;
  fb::Query IBSP_BeforeAfter_;
  fb::Query Q_USUNBLOKADE_;
  fb::Query ibqKONFIMPORT_;
  fb::Query ibqPytanie_;
  fb::StoredProcedure IBSPKH_;
  fb::StoredProcedure IBSPKO_;
  fb::StoredProcedure IBSPTW_;
  fb::StoredProcedure IBSPAT_;
  fb::StoredProcedure IBSPFH_;
  fb::StoredProcedure IBSPFD_;
  fb::StoredProcedure IBSPFW_;
  fb::StoredProcedure IBSPMH_;
  fb::StoredProcedure IBSPMD_;
  fb::StoredProcedure IBSPUMD_;
  fb::StoredProcedure IBSP_;
  fb::StoredProcedure SP_ZALOZBLOKADE_;
};

// The process's target module. CreateDM makes it and connects; a connection
// error leaves CreateDM after its box was shown, and the module stays, without
// a connection (every later target operation fails with the client's error).
void CreateDM(TdmSettings settings);
// Raises when CreateDM was not called.
TDM& DM();
bool DMExists() noexcept;
// Closes the connection and frees the module.
void FreeDM() noexcept;

// The process's default error report: the error's message in a box with the
// application's title. The entry shows a start-up error through it.
void ShowDefaultErrorReport(const std::exception& error);

}  // namespace zv
