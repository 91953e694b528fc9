#pragma once

#include <string>

#include "engine/import_cache.h"
#include "shell/opcje.h"
#include "source/open_timed.h"

namespace zv {

class PendingCalls;
class SourceQuery;
class TDM;

// What a stage reports through: the run log, the CRM and the run's stop
// request. The import thread is the one implementation.
class StageLog : public TimedOpenLog {
 public:
  // A status line: run log and CRM. (AddLog and ProgressStart come from TimedOpenLog.)
  // Run log only.
  virtual void AddLogOnly(const std::string& line) = 0;
  // Run log only, and only with detailed logging.
  virtual void AddDetail(const std::string& line) = 0;
  // "ODRZUT: " + text into the run log; the text to the CRM once per run.
  virtual void AddRejection(const std::string& text) = 0;
  // An error text for the CRM.
  virtual void ReportError(const std::string& text) = 0;
  // One row done.
  virtual void ProgressStep() = 0;
  // The stop test every stage polls, and the request a stage makes after an error.
  virtual bool Terminated() const = 0;
  virtual void Terminate() = 0;
};

// The CRM's hook procedures around a stage (stage numbers 0 to 10: 0 the
// whole run); the answer is logged as a status line. Bit 0 of a
// before-hook's result asks the caller to skip its work.
struct HookAnswer {
  int result = 0;
  std::string message;
};
class StageHooks {
 public:
  virtual ~StageHooks() = default;
  virtual HookAnswer RunBeforeHook(int stage) = 0;
  virtual HookAnswer RunAfterHook(int stage) = 0;
};

// The run's three source queries, each named by what it serves. A phase may
// run the single-record import of goods or contractors while its own result
// is open, so each of those has a query of its own.
struct SourceQueries {
  SourceQuery& page;                // the connection test and each phase's own reading
  SourceQuery& goods_single;        // the goods phase, full and single-record
  SourceQuery& contractors_single;  // the contractors phase, full and single-record
};

// What the header phases leave for their item phases.
struct RunState {
  int LastInvoiceId = 0;       // highest source invoice id the invoice headers saw
  int LastWarehouseDocId = 0;  // highest source warehouse document id the warehouse headers saw
};

// Everything a stage works with, handed to it by the import thread.
struct StageContext {
  StageLog& log;
  StageHooks& hooks;
  const TOpcjeGImp& options;
  TImportCache& cache;
  // The CRM module: its main transaction and the procedure components.
  TDM& crm;
  SourceQueries source;
  RunState& run;
  // The calls the running phase holds back to send several at once. A
  // single-record import sends them before its own call: its lines and its
  // writes come after theirs, as when every call went at once.
  PendingCalls* pending = nullptr;
};

}  // namespace zv
