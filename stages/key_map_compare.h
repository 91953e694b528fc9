#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "engine/run_log_lines.h"
#include "engine/stage_context.h"
#include "target/query.h"

// Steps of the phases that compare the source's keys with the CRM's key map
// in memory and remove or archive what the source no longer has.
namespace zv {

// Reading the CRM side failed: nothing was removed yet.
struct CrmSideError {
  std::exception_ptr error;
};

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
