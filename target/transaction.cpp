/*
 * Wraps one Firebird transaction handle whose non-null state means active. Start builds a
 * read-committed parameter block from params_ and stores the handle only after success. Commit and
 * Rollback clear it on success. When the server cannot end the transaction, ReleaseHandles and the
 * destructor drop the handle without raising.
 */
#include "target/transaction.h"

#include <iostream>
#include <string>
#include <vector>

#include "platform/error.h"
#include "target/target_error.h"

namespace zv::fb {
namespace {

std::vector<unsigned char> ParameterBlock(TransactionParams params) {
  // Version 3 block, read committed with record versions, followed by one wait/nowait byte and one
  // read/write byte: five bytes in all.
  std::vector<unsigned char> tpb = {isc_tpb_version3, isc_tpb_read_committed, isc_tpb_rec_version};
  tpb.push_back(params.wait ? isc_tpb_wait : isc_tpb_nowait);
  tpb.push_back(params.read_only ? isc_tpb_read : isc_tpb_write);
  return tpb;
}

}  // namespace

Transaction::Transaction(Connection& connection, TransactionParams params)
    : ConnectionDependent(connection), params_(params) {}

Transaction::~Transaction() {
  if (!Active()) return;
  try {
    Rollback();
    std::cerr << "zevazav: a transaction still active at its end was rolled back" << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "zevazav: rolling back a transaction at its end failed: " << e.what() << std::endl;
    // When the rollback itself failed, ReleaseHandles still frees the handle so the object never
    // ends holding it.
    ReleaseHandles();
  }
}

void Transaction::Start() {
  if (Active()) throw Error("Transakcja jest już aktywna");
  const auto tpb = ParameterBlock(params_);
  Status status;
  Firebird::ITransaction* handle =
      GetConnection().Handle()->startTransaction(status.get(), static_cast<unsigned>(tpb.size()), tpb.data());
  status.Check();
  // Assigned only after Check, so a failed start leaves the transaction inactive.
  handle_ = handle;
}

void Transaction::StartForStatement(std::string_view user, std::string_view name) {
  if (Active()) return;
  // Reached only when inactive; with explicit start required it refuses rather than silently
  // opening a unit of work.
  if (explicit_start_) {
    std::string text = "Transakcja nie została rozpoczęta przed użyciem: " + std::string(user);
    if (!name.empty()) text += " " + std::string(name);
    throw Error(text);
  }
  Start();
}

void Transaction::Commit() {
  Status status;
  // Handle() raises when the transaction is inactive, so committing an inactive transaction is an
  // error.
  Handle()->commit(status.get());
  if (!status.Failed()) {
    handle_ = nullptr;  // commit released it
    return;
  }
  try {
    status.Check();
  } catch (const TargetDatabaseError& e) {
    // A failed commit leaves the transaction to be rolled back, unless the
    // connection is gone and nothing can end it any more.
    if (e.ConnectionLost()) ReleaseHandles();
    throw;
  }
}

void Transaction::Rollback() {
  Status status;
  Handle()->rollback(status.get());
  if (status.Failed()) {
    // Nothing more can be done with a transaction that cannot be rolled back.
    handle_->release();
    handle_ = nullptr;
    status.Check();
  }
  // Reached only on success, since the failure branch throws from Check.
  handle_ = nullptr;
}

Firebird::ITransaction* Transaction::Handle() const {
  if (!handle_) throw Error("Transakcja nie jest aktywna");
  return handle_;
}

void Transaction::ReleaseHandles() noexcept {
  if (!handle_) return;
  Status status;
  handle_->rollback(status.get());
  // Release is needed only when rollback failed; a successful rollback already ended the handle.
  if (status.Failed()) handle_->release();
  handle_ = nullptr;
}

}  // namespace zv::fb
