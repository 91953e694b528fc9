/*
 * Wraps Start, Commit and Rollback with an activity test, so nested brackets on one transaction
 * join the running unit of work instead of failing.
 */
#include "target/transaction_helpers.h"

namespace zv {

// The label is ignored in each of the three helpers.
void StartTrans(fb::Transaction& transaction, std::string_view /*label*/) {
  if (!transaction.Active()) transaction.Start();
}

void CommitTrans(fb::Transaction& transaction, std::string_view /*label*/) {
  if (transaction.Active()) transaction.Commit();
}

void RollbackTrans(fb::Transaction& transaction, std::string_view /*label*/) {
  if (transaction.Active()) transaction.Rollback();
}

}  // namespace zv
