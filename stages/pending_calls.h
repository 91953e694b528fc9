#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "target/packed_procedure.h"

namespace zv {

// The calls of one import procedure a phase makes, held until a pack is full
// and then sent together (fb::PackedProcedure). What the phase does after a
// call (counters, detail and rejection lines, the cache) goes with the call as
// its `after`, run with the call's outputs once they are back, call by call in
// the order the rows were read: the run log reads as if every call had gone
// at once.
//
// The phase sends what is pending (Flush) wherever it must look as it did
// with one call per row: before a commit, before it honours a stop request,
// before a row writes anything before its own call, before a call whose answer
// it needs at once. A failing call raises its own error after the `after`s of
// the calls before it; its `restore` first puts back what the phase's error
// path reads of that row. The calls after it are dropped, as the rows after a
// failing one were never written.
//
// A call may take along its chained call (fb::PackedProcedure::Chain), which
// needs the call's answer and goes in the same pack: its `chained_after`
// follows the call's `after` when it was made. A failing chained call is its
// row's error, as the call's own would be.
//
// With a pack size of 1 every call goes at once and its `after` runs before
// Add returns: exactly the one-call-per-row path.
class PendingCalls {
 public:
  using Outputs = std::vector<fb::Value>;
  using After = std::function<void(const Outputs&)>;
  using Restore = std::function<void()>;

  PendingCalls(fb::StoredProcedure& procedure, std::size_t pack_size);
  PendingCalls(fb::StoredProcedure& procedure, std::size_t pack_size, fb::PackedProcedure::Chain chain);

  // Takes the call whose inputs are set on the procedure now. Not for an
  // `after` of the same writer, which runs while its pack is being sent.
  void Add(After after, Restore restore = {});
  // Takes the call and its chained call, whose inputs are set on both procedures now.
  void AddChained(After after, After chained_after, Restore restore = {});
  // What a row without a call does where a call's `after` would: after the
  // `after`s of the calls pending (at once when none is).
  void Then(std::function<void()> step);
  // Does nothing while the pending calls are being sent.
  void Flush();
  bool Empty() const noexcept { return rows_.empty(); }

 private:
  struct Row {
    After after;
    After chained_after;  // empty for a call without its chained call
    Restore restore;
    std::vector<std::function<void()>> then;
  };

  // With a pack size of 1 a call goes the moment it is added, without
  // copying its inputs into a pack first.
  bool SendsAtOnce();
  void SendNow(bool chained, const After& after, const After& chained_after, const Restore& restore);
  void Taken(Row row);

  fb::PackedProcedure packed_;
  std::vector<Row> rows_;
  bool sending_ = false;
};

// While it lives, `calls` are what `slot` (a stage context's pending calls) names.
class PendingCallsScope {
 public:
  PendingCallsScope(PendingCalls*& slot, PendingCalls& calls) : slot_(slot), previous_(slot) { slot = &calls; }
  ~PendingCallsScope() { slot_ = previous_; }
  PendingCallsScope(const PendingCallsScope&) = delete;
  PendingCallsScope& operator=(const PendingCallsScope&) = delete;

 private:
  PendingCalls*& slot_;
  PendingCalls* previous_;
};

// For a catch block of a phase's rows, whose error may have come while calls
// were still pending: they were made before it, so they are sent first, and
// an error of theirs is the one to report; otherwise the error caught.
std::exception_ptr ErrorAfterPending(PendingCalls* calls);
// The same handed to `report`.
void ReportAfterPending(PendingCalls* calls, const std::function<void(const std::exception&)>& report);

}  // namespace zv
