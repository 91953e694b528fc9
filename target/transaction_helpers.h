#pragma once

#include <string_view>

#include "target/transaction.h"

// The brackets of every unit of work on the target database. They make an
// operation usable on its own and inside a unit of work already running on
// the same transaction: a start on an active transaction joins it, so the
// inner commit (or rollback) ends everything done in it so far and the outer
// one then finds nothing to do. The label names the caller; it changes
// nothing and nothing is logged. Errors of the client pass on unchanged.
namespace zv {

// Starts the transaction unless it is active.
void StartTrans(fb::Transaction& transaction, std::string_view label);
// Commits the transaction when it is active.
void CommitTrans(fb::Transaction& transaction, std::string_view label);
// Rolls the transaction back when it is active.
void RollbackTrans(fb::Transaction& transaction, std::string_view label);

}  // namespace zv
