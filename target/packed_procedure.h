#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "target/statement.h"
#include "target/stored_procedure.h"
#include "target/value.h"

namespace zv::fb {

// Calls of one executable procedure gathered and sent several at a time, in
// one EXECUTE BLOCK per pack: over a network each statement costs a round
// trip, and the server's work per statement, not the procedure, dominates.
//
// A call is taken with the inputs set on the procedure component at that
// moment; Send runs the calls in the order they were taken and hands each
// call's outputs (in the component's output order) to `done`, in that order.
// When a block fails the server has undone all of it; the calls are then sent
// again one at a time through the component, so a failing call raises exactly
// the error it raises alone, after `done` ran for the calls before it. Calls
// after a failing one are dropped.
//
// A call may take along a call of a second procedure (a Chain) whose input
// is an id the first call answers: the contact person of a contractor needs
// the contractor's id. Both go in the same block, the second made there right
// after the first, and only when that id is positive (a record was written);
// sent alone, the second follows the first the same way. Its other inputs are
// those set on its component when the call is taken.
//
// A pack is prepared once for each size it is sent in: the full size and the
// powers of two below it, so a partial pack goes as a few blocks. A text-blob
// input goes inside the block as a string up to kPackedTextChars characters;
// a call with a longer one is sent alone, the component's way. A procedure
// with a parameter a block cannot declare, or a pack size of 1, sends every
// call alone.
//
//   PackedProcedure packed(DM().IBSPTW(), 32);
//   sp.Param("AKOD").SetString("A"); packed.Take();
//   packed.Send([](std::size_t call, const std::vector<Value>& outputs) { ... });
class PackedProcedure {
 public:
  // The longest text a text-blob input carries inside a block.
  static constexpr std::size_t kPackedTextChars = 1000;

  using Done = std::function<void(std::size_t call, const std::vector<Value>& outputs)>;
  // After `done` of a call taken with its chained call: that call's outputs,
  // or null when it was not made.
  using ChainedDone = std::function<void(std::size_t call, const std::vector<Value>* outputs)>;

  // The second procedure (on the same transaction) and how it is linked: its
  // input `input` takes the first procedure's output `output`.
  struct Chain {
    StoredProcedure& procedure;
    std::string input;
    std::string output;
  };

  PackedProcedure(StoredProcedure& procedure, std::size_t pack_size);
  PackedProcedure(StoredProcedure& procedure, std::size_t pack_size, Chain chain);
  ~PackedProcedure();
  PackedProcedure(const PackedProcedure&) = delete;
  PackedProcedure& operator=(const PackedProcedure&) = delete;

  StoredProcedure& Procedure() const noexcept { return procedure_; }
  // The calls one block carries: the size asked for, less when the
  // procedure's parameters would exceed what one statement takes.
  std::size_t PackSize();
  std::size_t Pending() const noexcept { return pending_.size(); }
  bool Full() { return Pending() >= PackSize(); }

  // Takes a call with the inputs now set on the component.
  void Take();
  // Takes a call and its chained call, with the inputs now set on both components.
  void TakeChained();
  // Sends the calls taken; none is pending afterwards, also after an error.
  // `call` counts the calls of this Send from 0.
  void Send(const Done& done, const ChainedDone& chained_done = {});
  // Sends the call whose inputs are set on the component (and, when
  // `chained`, on the chained one) now, alone and without keeping a copy of
  // them: what Take and Send come to when every call goes alone, less the
  // copy. Nothing may be pending; `done` gets call 0.
  void SendNow(bool chained, const Done& done, const ChainedDone& chained_done = {});
  // The statements sent so far (blocks and calls alone, failed ones too):
  // the round trips the calls cost.
  std::size_t Statements() const noexcept { return statements_; }

 private:
  struct Shape;
  struct Call {
    std::vector<Value> inputs;
    bool chained = false;
    std::vector<Value> chained_inputs;  // the link's place left null
    bool packable = true;
  };
  struct Handlers {
    const Done& done;
    const ChainedDone& chained_done;
  };

  void Describe();
  void RequireChain() const;
  void TakeCall(bool chained);
  void SendAlone(std::size_t index, const Handlers& handlers);
  // The call whose inputs are on the component; with a chained call, its
  // inputs are `chained_inputs`, or those on its component when null.
  void CallAlone(std::size_t index, bool chained, const std::vector<Value>* chained_inputs, const Handlers& handlers);
  // Calls [first, first + count) as blocks of the sizes prepared.
  void SendRun(std::size_t first, std::size_t count, const Handlers& handlers);
  void SendBlock(std::size_t first, std::size_t count, const Handlers& handlers);
  Statement& BlockOf(std::size_t count);
  std::string BlockSql(std::size_t count) const;

  StoredProcedure& procedure_;
  std::size_t asked_size_;
  std::optional<Chain> chain_;
  std::unique_ptr<Shape> shape_;
  std::vector<Call> pending_;
  std::map<std::size_t, std::unique_ptr<Statement>> blocks_;
  std::size_t statements_ = 0;
};

}  // namespace zv::fb
