#pragma once

#include <string_view>

#include "target/connection.h"

namespace zv::fb {

// The transaction parameter list: read committed with record versions, and
// whether a lock conflict waits for the other transaction or fails at once.
struct TransactionParams {
  bool wait = true;
  bool read_only = false;
};

// "read_committed", "rec_version", "wait"
inline constexpr TransactionParams kReadCommittedWait{.wait = true};
// "read_committed", "rec_version", "nowait"
inline constexpr TransactionParams kReadCommittedNowait{.wait = false};

// A transaction of one connection with an explicit state. Several may be
// active on one connection at once. Start on an active transaction and commit
// or roll back on an inactive one are usage errors (the helpers StartTrans,
// CommitTrans and RollbackTrans test the state first). Closing the connection
// rolls back a transaction that is still active.
class Transaction : public ConnectionDependent {
 public:
  explicit Transaction(Connection& connection, TransactionParams params = kReadCommittedWait);
  // Rolls back when still active, without raising; the rollback is reported on stderr.
  ~Transaction() override;

  // Takes effect at the next start.
  void SetParams(TransactionParams params) noexcept { params_ = params; }

  // A transaction whose units of work are started by their owner: queries and
  // procedures then refuse to run on it while it is inactive instead of
  // starting it on their own, so a unit of work never begins unnoticed.
  void RequireExplicitStart(bool on) noexcept { explicit_start_ = on; }
  bool ExplicitStart() const noexcept { return explicit_start_; }
  // What a statement does before it runs: nothing when active; otherwise a
  // start, or, with RequireExplicitStart, an error naming `user` and its
  // `name` (the text is made only then: a procedure checks on every call).
  void StartForStatement(std::string_view user, std::string_view name = {});

  void Start();
  void Commit();
  void Rollback();
  bool Active() const noexcept { return handle_ != nullptr; }

  // The running transaction; raises when it is not active.
  Firebird::ITransaction* Handle() const;

 protected:
  void ReleaseHandles() noexcept override;

 private:
  TransactionParams params_;
  bool explicit_start_ = false;
  Firebird::ITransaction* handle_ = nullptr;
};

}  // namespace zv::fb
