/*
 * Opens a source query and reads its whole result, timing each phase from a tick count taken just
 * before it. Only when logging is on do the timings, the row count and the progress range reach
 * the run log.
 */
#include "source/open_timed.h"

#include "platform/system.h"
#include "source/source_query.h"

namespace zv {
namespace {

std::string Elapsed(std::uint32_t since) { return std::to_string(platform::TickCount() - since) + " ms"; }

}  // namespace

void OpenTimed(SourceQuery& query, bool log, std::string_view indent, TimedOpenLog& run_log) {
  const std::string prefix(indent);
  if (log) {
    run_log.ProgressStart(0, 1);
    run_log.AddLog(prefix + "- otwieranie zapytania");
  }
  std::uint32_t start = platform::TickCount();
  query.Open();
  if (log) {
    run_log.AddLog(prefix + Elapsed(start));
    run_log.AddLog(prefix + "- pobieranie danych");
  }
  start = platform::TickCount();
  query.FetchAll();
  if (!log) return;
  run_log.AddLog(prefix + Elapsed(start));
  // FetchAll has already read every row, so this only counts them.
  const int rows = query.RecordCount();
  run_log.AddLog(prefix + "rekordów: " + std::to_string(rows));
  run_log.ProgressStart(0, rows);
  run_log.AddLog(prefix + "- przetwarzanie danych");
}

}  // namespace zv
