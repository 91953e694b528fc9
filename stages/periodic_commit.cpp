/*
 * Commits a stage's main transaction every kCommitEveryRows rows, sending pending packed calls
 * first so that the commit holds every row read.
 */
#include "stages/periodic_commit.h"

#include "stages/pending_calls.h"
#include "target/transaction_helpers.h"

namespace zv {

void CommitEveryRows(fb::Transaction& transaction, int rows, std::string_view label) {
  // At 2000, rows 2000 and 4000 commit; rows 0 and 1999 do not.
  if (rows > 0 && rows % kCommitEveryRows == 0) CommitTrans(transaction, label);
}

void CommitEveryRows(PendingCalls& calls, fb::Transaction& transaction, int rows, std::string_view label) {
  if (rows > 0 && rows % kCommitEveryRows == 0) calls.Flush();
  CommitEveryRows(transaction, rows, label);
}

}  // namespace zv
