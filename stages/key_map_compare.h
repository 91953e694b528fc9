#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "engine/run_log_lines.h"
#include "engine/stage_context.h"
#include "stages/stage_failure.h"
#include "target/data_module.h"
#include "target/query.h"
#include "target/transaction_helpers.h"

// Steps of the phases that compare the source's keys with the CRM's key map
// in memory and remove or archive what the source no longer has.
namespace zv {

// Reading the CRM side failed: nothing was removed yet.
struct CrmSideError {
  std::exception_ptr error;
};

// Runs the work of such a phase. An error rolls the CRM main transaction
// back, undoing whatever the phase removed, and stops the run with
// "Wyjątek(1)" when the CRM side failed, "Wyjątek(2)" otherwise.
template <class Work>
void RunComparison(StageContext& c, std::string_view label, Work&& work) {
  try {
    std::forward<Work>(work)();
  } catch (const CrmSideError& failure) {
    RollbackTrans(c.crm.Transaction(), label);
    ReportAndStop(c.log, 1, failure.error);
  } catch (const std::exception&) {
    RollbackTrans(c.crm.Transaction(), label);
    ReportAndStop(c.log, 2, std::current_exception());
  }
}

// Opens `query` and hands every row to `row`, with the status lines of the
// CRM side: the open and fetch times, the row count, which also becomes the
// progress range, and "  Przetwarzanie danych ...".
template <class Row>
void ReadCrmRowsTimed(fb::Query& query, StageLog& log, Row&& row) {
  log.AddLog("    - otwieranie zapytania");
  std::uint32_t start = platform::TickCount();
  query.Open();
  log.AddLog("    " + ElapsedText(start));
  log.AddLog("    - pobieranie danych");
  start = platform::TickCount();
  int rows = 0;
  for (; !query.Eof(); query.Next(), ++rows) row(query);
  log.AddLog("    " + ElapsedText(start));
  log.AddLog("    rekordów: " + std::to_string(rows));
  log.ProgressStart(0, rows);
  log.AddLog("  Przetwarzanie danych ...");
}

}  // namespace zv
