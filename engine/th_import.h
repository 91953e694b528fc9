#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fpp_cs.h"
#include "engine/import_cache.h"
#include "engine/stage_context.h"
#include "source/source_query.h"

// The import thread: one import run from its header in the run log to its
// last phase. Each stage of the run is entered through one of its methods,
// whose body lives in the stage's own file (stages/).
namespace zv {

class TDM;
class TDMImportFPPCS;

// Creates the import thread, suspended, on the CRM database `crm` and the
// source database `source`. start_value is the start message's wParam (kept,
// not used); reports go to reply_window.
std::shared_ptr<ImportThreadControl> CreateImportThread(platform::EventLoop& main_loop, platform::WParam start_value,
                                                        platform::WindowHandle reply_window, TDM& crm,
                                                        TDMImportFPPCS& source);

class TThImport : public TFppCS, public StageHooks {
 public:
  // `crm` and `source` are the process's modules; they outlive the thread.
  TThImport(platform::EventLoop& main_loop, platform::WindowHandle reply_window, TDM& crm, TDMImportFPPCS& source);

  // The CRM's hook procedures of a stage (0 the whole run, 1 to 10 the stages,
  // see HookSuffix), asked in the main transaction, which is committed. The
  // answer is logged as a status line. Errors pass to the caller; the
  // transaction is then left as it is.
  HookAnswer RunBeforeHook(int stage) override;
  HookAnswer RunAfterHook(int stage) override;

  // "", "_TOWARY", ... "_MAGDETAIL": what names the hook procedures of a stage.
  // std::out_of_range for a stage outside 0..10.
  static std::string_view HookSuffix(int stage);

  // The phases that left the CRM main transaction active behind them (each
  // also reported on stderr when it happened). A phase ends every unit of
  // work it begins; one left open would be committed or undone by whatever
  // touches the transaction next.
  const std::vector<std::string>& TransactionsLeftActive() const { return transactions_left_active_; }

 protected:
  void Execute() override;

  // The phases of a full run, in the order they run. Each handles the errors
  // of its own rows; what it lets through ends the run.
  void OznaczArchiwalneTowary();  // archives goods removed at the source
  void ImportGoods();
  void ImportContractors();  // with their contact persons
  void ImportInvoiceHeaders();
  void ImportInvoiceItems();
  void ImportInvoicePayments();
  void RemoveInvoices();       // deleted or changed at the source
  void UsunUsunietePozycje();  // warehouse items deleted at the source
  void ImportWarehouseHeaders();
  void ImportWarehouseItems();

  // What every stage works with; valid while the run's source queries are open.
  StageContext Context();

  // Source keys to CRM ids of what earlier phases wrote in this run.
  TImportCache Cache;
  RunState Run;

 private:
  HookAnswer RunHook(std::string_view procedure, std::string_view log_label, int stage);
  void OpenSourceQueries();
  void CloseSourceQueries() noexcept;
  // Reports the main transaction when it is still active after `step`.
  void CheckTransactionClosed(std::string_view step);
  void LogHeader();
  // False (after logging why) when the source database does not answer.
  bool TestSourceConnection();
  void LogSettings();
  void RunPhases();

  TDM& crm_;
  TDMImportFPPCS& source_;
  // The run's source queries by role (see SourceQueries), alive while the run lasts.
  std::unique_ptr<SourceQuery> page_query_, goods_query_, contractors_query_;
  std::vector<std::string> transactions_left_active_;
};

}  // namespace zv
