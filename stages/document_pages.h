#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "stages/import_counters.h"

namespace zv::fb {
class Transaction;
}

namespace zv {

class PendingCalls;
class SourceQuery;
class StageLog;

// What a phase does with the rows it wrote when a stop request comes in the
// middle of a page.
enum class OnStop {
  kKeepWritten,      // committed: every row written is whole
  kDropUncommitted,  // rolled back to the last commit
};

// How a phase's pages stand to one another.
enum class PageStretch {
  // Each page stands alone: its query's lines are indented as a page's, its
  // rows are counted from one for the commit rhythm and committed at its end.
  kEachPage,
  // The pages read as one result: the query's lines are indented as the
  // phase's totals, the rows are counted on through every page and committed
  // once, after the last.
  kWholePhase,
};

// Where a phase reads its pages and writes their rows.
struct DocumentPages {
  StageLog& log;
  SourceQuery& query;  // its text set, with the paging's key condition
  PendingCalls& calls;
  fb::Transaction& transaction;
  OnStop on_stop = OnStop::kKeepWritten;
  PageStretch stretch = PageStretch::kEachPage;
};

// What a page did so far: the counters its rows counted (every call's answer
// back), the rows handled (not those left for the next page) and the tick
// count when its rows began.
struct PageDone {
  ImportCounters counters;
  int rows = 0;
  std::uint32_t start = 0;
};

// What a phase does besides paging.
struct PageSteps {
  // Sets the page's parameters besides its key (the key is the paging's).
  std::function<void(SourceQuery&)> bind;
  // Handles a row of the page: its call made (or held in the pending calls)
  // with `counters` counting its answer.
  std::function<void(const SourceQuery&, ImportCounters& counters)> row;
  // A page read to its end, its rows written and (for kEachPage) committed;
  // not called after a stop request.
  std::function<void(const PageDone&)> done;
  // Optional: once a page is open, before its first row.
  std::function<void()> opened = {};
};

// A page failed. Its calls pending before the error were sent first, so that
// `error` is the first error of its rows and `page` holds what its rows did.
// Nothing is rolled back: the phase does that with its report.
struct PageFailure {
  std::exception_ptr error;
  PageDone page;
};

// The one page loop of the document phases. Page after page while the paging
// asks for one: the key and `steps.bind` set, the query opened with its timed
// lines, then for every row the stop test, `steps.row` for a row the page
// takes, one progress step after the row's answer, and a commit every
// kCommitEveryRows rows; at the page's end what is pending is sent, committed
// as `pages.stretch` says, and `steps.done` told.
//
// False when a stop request ended it (before a row or after a page): what is
// pending is sent first, then `pages.on_stop` decides what stays. Raises
// PageFailure for an error while a page is read or written.
//
// `Paging` is HeaderPaging or ItemPaging.
template <class Paging>
bool ReadDocumentPages(const DocumentPages& pages, Paging& paging, const PageSteps& steps);

// The phase gives up after a failed page: the rows since the last commit
// rolled back, "Wyjątek(1): " and the error to the CRM (see
// StageExceptionText), the run asked to stop.
void GiveUpAfterPage(StageLog& log, fb::Transaction& transaction, const PageFailure& failure,
                     std::string_view between = {});

// A phase's counters, rows and time summed over its pages, with the lines
// that show them; `text` shows counters in the phase's own words and order.
class PageTotals {
 public:
  using CountersText = std::string (*)(const ImportCounters&);
  explicit PageTotals(CountersText text) : text_(text) {}

  // A page's summary ("    " + its counters, then its rate) and its share
  // in the totals.
  void AddPage(StageLog& log, const PageDone& page);
  // The phase's summary: "  " + the totals' counters, then their rate.
  void LogTotals(StageLog& log) const;
  // GiveUpAfterPage for a phase whose failed page still has its summary, so
  // that it tells what the page did before the error.
  void GiveUpAfterPage(StageLog& log, fb::Transaction& transaction, const PageFailure& failure);

 private:
  CountersText text_;
  ImportCounters counters_;
  std::uint64_t rows_ = 0;
  std::uint32_t ms_ = 0;
};

}  // namespace zv
