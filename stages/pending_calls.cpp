/*
 * Holds a phase's calls to one procedure until fb::PackedProcedure has a full pack, keeping for
 * each row its after, chained after, restore and Then steps. Add and AddChained take the inputs
 * now set on the procedure, or send them at once when the pack size is 1 and nothing is pending.
 * Flush sends the pack and runs the callbacks call by call. On an error it restores only the
 * failing row and drops the rows after it. ErrorAfterPending flushes from a catch block and keeps
 * whichever error came first in row order.
 */
#include "stages/pending_calls.h"

#include <exception>

namespace zv {

PendingCalls::PendingCalls(fb::StoredProcedure& procedure, std::size_t pack_size) : packed_(procedure, pack_size) {}

PendingCalls::PendingCalls(fb::StoredProcedure& procedure, std::size_t pack_size, fb::PackedProcedure::Chain chain)
    : packed_(procedure, pack_size, std::move(chain)) {}

void PendingCalls::Add(After after, Restore restore) {
  if (SendsAtOnce()) {
    // With the pack size of 1, `after` runs before Add returns, and `restore` runs if the call
    // fails.
    SendNow(false, after, {}, restore);
    return;
  }
  packed_.Take();
  Taken({std::move(after), {}, std::move(restore), {}});
}

void PendingCalls::AddChained(After after, After chained_after, Restore restore) {
  if (SendsAtOnce()) {
    SendNow(true, after, chained_after, restore);
    return;
  }
  packed_.TakeChained();
  // Not empty: it marks the row whose chained call ends it.
  if (!chained_after) chained_after = [](const Outputs&) {};
  Taken({std::move(after), std::move(chained_after), std::move(restore), {}});
}

// Only when nothing is pending: a call made behind held rows must queue so that the order of the
// `after`s stays the order of reading.
bool PendingCalls::SendsAtOnce() { return rows_.empty() && packed_.PackSize() == 1; }

void PendingCalls::SendNow(bool chained, const After& after, const After& chained_after, const Restore& restore) {
  try {
    packed_.SendNow(
        chained, [&](std::size_t, const Outputs& outputs) { after(outputs); },
        [&](std::size_t, const Outputs* outputs) {
          // A null outputs pointer runs no chained_after.
          if (outputs && chained_after) chained_after(*outputs);
        });
  } catch (...) {
    if (restore) restore();
    throw;
  }
}

void PendingCalls::Taken(Row row) {
  rows_.push_back(std::move(row));
  if (packed_.Full()) Flush();
}

void PendingCalls::Then(std::function<void()> step) {
  if (rows_.empty()) {
    step();
  } else {
    // The step joins the last pending row and runs in finish, after that row's `after` and any
    // chained after.
    rows_.back().then.push_back(std::move(step));
  }
}

void PendingCalls::Flush() {
  // sending_ makes a Flush called from an `after` or a Then step, while the pack is out, do
  // nothing.
  if (rows_.empty() || sending_) return;
  sending_ = true;
  // The row whose call or `after` runs now: the one an error belongs to.
  std::size_t current = 0;
  // A row is done after its call's `after`, or after its chained call's.
  const auto finish = [&](std::size_t call) {
    for (const auto& step : rows_[call].then) step();
    current = call + 1;
  };
  try {
    packed_.Send(
        [&](std::size_t call, const Outputs& outputs) {
          current = call;
          rows_[call].after(outputs);
          // A row with a chained call finishes only in its chained callback.
          if (!rows_[call].chained_after) finish(call);
        },
        [&](std::size_t call, const Outputs* outputs) {
          if (outputs) rows_[call].chained_after(*outputs);
          finish(call);
        });
  } catch (...) {
    sending_ = false;
    // rows_ is emptied before restore and rethrow, so the rows after the failing one are dropped.
    std::vector<Row> rows = std::move(rows_);
    rows_.clear();
    // current equals rows.size() when every row finished, and then nothing is restored.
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
      // An error of the earlier pending calls replaces the one caught.
      error = std::current_exception();
    }
  }
  return error;
}

void ReportAfterPending(PendingCalls* calls, const std::function<void(const std::exception&)>& report) {
  try {
    // Only a std::exception reaches `report`; any other error passes out of here.
    std::rethrow_exception(ErrorAfterPending(calls));
  } catch (const std::exception& e) {
    report(e);
  }
}

}  // namespace zv
