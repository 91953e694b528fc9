#include "stages/pending_calls.h"

#include <exception>

namespace zv {

PendingCalls::PendingCalls(fb::StoredProcedure& procedure, std::size_t pack_size) : packed_(procedure, pack_size) {}

void PendingCalls::Add(After after, Restore restore) {
  packed_.Take();
  rows_.push_back({std::move(after), std::move(restore), {}});
  if (packed_.Full()) Flush();
}

void PendingCalls::Then(std::function<void()> step) {
  if (rows_.empty()) {
    step();
  } else {
    rows_.back().then.push_back(std::move(step));
  }
}

void PendingCalls::Flush() {
  if (rows_.empty() || sending_) return;
  sending_ = true;
  // The row whose call or `after` runs now: the one an error belongs to.
  std::size_t current = 0;
  try {
    packed_.Send([&](std::size_t call, const Outputs& outputs) {
      current = call;
      rows_[call].after(outputs);
      for (const auto& step : rows_[call].then) step();
      current = call + 1;
    });
  } catch (...) {
    sending_ = false;
    std::vector<Row> rows = std::move(rows_);
    rows_.clear();
    if (current < rows.size() && rows[current].restore) rows[current].restore();
    throw;
  }
  sending_ = false;
  rows_.clear();
}

std::exception_ptr ErrorAfterPending(PendingCalls* calls) {
  std::exception_ptr error = std::current_exception();
  if (calls) {
    try {
      calls->Flush();
    } catch (...) {
      error = std::current_exception();
    }
  }
  return error;
}

void ReportAfterPending(PendingCalls* calls, const std::function<void(const std::exception&)>& report) {
  try {
    std::rethrow_exception(ErrorAfterPending(calls));
  } catch (const std::exception& e) {
    report(e);
  }
}

}  // namespace zv
