/*
 * Runs the page loop shared by the document phases and sums their results page by page. The paging
 * object binds each page's key, learns from the opened query and picks the rows to take. PageSteps
 * binds the other parameters, handles each taken row and is told of each finished page. On a stop,
 * at a page's end and on a failure, the pending calls are sent before the transaction is settled.
 */
#include "stages/document_pages.h"

#include <string_view>

#include "engine/run_log_lines.h"
#include "engine/stage_context.h"
#include "platform/system.h"
#include "source/open_timed.h"
#include "source/source_query.h"
#include "stages/document_paging.h"
#include "stages/pending_calls.h"
#include "stages/periodic_commit.h"
#include "stages/stage_failure.h"
#include "target/transaction_helpers.h"

namespace zv {
namespace {

// A stop request: what was read is written, then kept or dropped.
void Stop(const DocumentPages& pages) {
  // Flushed first so the rows already handed to the pending calls are in the transaction when it
  // is kept or dropped.
  pages.calls.Flush();
  if (pages.on_stop == OnStop::kKeepWritten) {
    CommitTrans(pages.transaction, "");
  } else {
    RollbackTrans(pages.transaction, "");
  }
}

}  // namespace

template <class Paging>
bool ReadDocumentPages(const DocumentPages& pages, Paging& paging, const PageSteps& steps) {
  const bool each_page = pages.stretch == PageStretch::kEachPage;
  SourceQuery& query = pages.query;
  int phase_rows = 0;
  while (paging.PageToRead()) {
    PageDone page;
    // Set before the open as well, so a page that fails while opening still carries a start tick
    // in its PageFailure.
    page.start = platform::TickCount();
    try {
      query.Close();
      paging.BindKey(query);
      steps.bind(query);
      OpenTimed(query, true, each_page ? kPageIndent : kTotalIndent, pages.log);
      paging.PageOpened(query);
      if (steps.opened) steps.opened();
      // Set again after the open, so the page's rate counts only the time spent on its rows.
      page.start = platform::TickCount();
      for (; !query.Eof(); query.Next()) {
        if (pages.log.Terminated()) {
          Stop(pages);
          return false;
        }
        if (paging.Take(query)) {
          ++page.rows;
          ++phase_rows;
          steps.row(query, page.counters);
        }
        pages.calls.Then([&log = pages.log] { log.ProgressStep(); });
        // Under kWholePhase the phase's running count is passed, so the commit rhythm does not
        // start over with each page.
        CommitEveryRows(pages.calls, pages.transaction, each_page ? page.rows : phase_rows, "");
      }
      // The page's lines and counters are complete before its summary, and
      // before the next page's query writes its own lines.
      pages.calls.Flush();
      // PageToRead is asked after the page is read, so under kWholePhase only the last page
      // commits here.
      if (each_page || !paging.PageToRead()) CommitTrans(pages.transaction, "");
      if (pages.log.Terminated()) {
        Stop(pages);
        return false;
      }
    } catch (const std::exception&) {
      const std::exception_ptr error = ErrorAfterPending(&pages.calls);
      throw PageFailure{error, page};
    }
    steps.done(page);
  }
  return true;
}

void GiveUpAfterPage(StageLog& log, fb::Transaction& transaction, const PageFailure& failure,
                     std::string_view between) {
  RollbackTrans(transaction, "");
  ReportAndStop(log, 1, failure.error, between);
}

void PageTotals::AddPage(StageLog& log, const PageDone& page) {
  log.AddLog(std::string(kPageIndent) + text_(page.counters));
  const std::uint32_t page_ms = TicksSince(page.start);
  if (auto rate = RateLine(kPageIndent, static_cast<std::uint64_t>(page.rows), page_ms)) log.AddLog(*rate);
  ms_ += page_ms;
  rows_ += static_cast<std::uint64_t>(page.rows);
  AddCounters(counters_, page.counters);
}

void PageTotals::LogTotals(StageLog& log) const {
  log.AddLog(std::string(kTotalIndent) + text_(counters_));
  if (auto rate = RateLine(kTotalIndent, rows_, ms_)) log.AddLog(*rate);
}

void PageTotals::GiveUpAfterPage(StageLog& log, fb::Transaction& transaction, const PageFailure& failure) {
  // A stopped run gets no page summary. The rollback and the report follow either way.
  if (!log.Terminated()) AddPage(log, failure.page);
  zv::GiveUpAfterPage(log, transaction, failure);
}

// The template body lives here, so these two pagings are the only ones other files can use.
template bool ReadDocumentPages<HeaderPaging>(const DocumentPages&, HeaderPaging&, const PageSteps&);
template bool ReadDocumentPages<ItemPaging>(const DocumentPages&, ItemPaging&, const PageSteps&);

}  // namespace zv
