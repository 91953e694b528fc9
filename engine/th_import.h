#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/fpp_cs.h"
#include "engine/import_cache.h"
#include "source/source_query.h"

// The import thread: one import run from its header in the run log to its
// last phase. The stages of the run are its methods (stages/).
namespace zv {

class TDM;
class TDMImportFPPCS;

// Creates the import thread, suspended, on the CRM database `crm` and the
// source database `source`. start_value is the start message's wParam (kept,
// not used); reports go to reply_window.
std::shared_ptr<ImportThreadControl> CreateImportThread(platform::EventLoop& main_loop, platform::WParam start_value,
                                                        platform::WindowHandle reply_window, TDM& crm,
                                                        TDMImportFPPCS& source);

class TThImport : public TFppCS {
 public:
  TThImport(platform::EventLoop& main_loop, platform::WindowHandle reply_window);

  // What a hook procedure of the CRM answered; bit 0 of a before-hook's result
  // asks the caller to skip its work.
  struct HookAnswer {
    int result = 0;
    std::string message;
  };

  // The CRM's hook procedures of a stage (0 the whole run, 1 to 10 the stages,
  // see HookSuffix), asked in the main transaction, which is committed. The
  // answer is logged as a status line. Errors pass to the caller; the
  // transaction is then left as it is.
  HookAnswer RunBeforeHook(int stage);
  HookAnswer RunAfterHook(int stage);

  // "", "_TOWARY", ... "_MAGDETAIL": what names the hook procedures of a stage.
  // std::out_of_range for a stage outside 0..10.
  static std::string_view HookSuffix(int stage);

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
  void RemoveInvoices();  // deleted or changed at the source
  void UsunUsunietePozycje();  // warehouse items deleted at the source
  void ImportWarehouseHeaders();
  void ImportWarehouseItems();

  // Source keys to CRM ids of what earlier phases wrote in this run.
  TImportCache Cache;
  // The run's source queries, alive while the run lasts. The first serves the
  // connection test and every phase without a query of its own; the second
  // the goods, the third the contractors (both also run for a single record
  // inside other phases, whose open result must stay untouched); the fourth
  // the invoice totals of the payments.
  std::unique_ptr<SourceQuery> Query1, Query2, Query3, Query4;
  // The highest source document ids the header phases saw, for their item phases.
  int LastInvoiceId = 0;
  int LastWarehouseDocId = 0;

 private:
  HookAnswer RunHook(std::string_view procedure, std::string_view log_label, int stage);
  void OpenSourceQueries();
  void CloseSourceQueries() noexcept;
  void LogHeader();
  // False (after logging why) when the source database does not answer.
  bool TestSourceConnection();
  void LogSettings();
  void RunPhases();
};

}  // namespace zv
