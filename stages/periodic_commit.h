#pragma once

#include <string_view>

namespace zv::fb {
class Transaction;
}

namespace zv {

class PendingCalls;

// Rows between two commits of a stage's main transaction, so that an error
// loses at most this many rows and the server's undo log stays small.
inline constexpr int kCommitEveryRows = 2000;

// Commits `transaction` (when active) after every kCommitEveryRows-th row:
// when `rows`, the rows done so far, is a positive multiple of it.
void CommitEveryRows(fb::Transaction& transaction, int rows, std::string_view label);
// The same for a phase whose calls go in packs: what is pending is sent
// before the commit, so every row read is in it, as with one call per row.
void CommitEveryRows(PendingCalls& calls, fb::Transaction& transaction, int rows, std::string_view label);

}  // namespace zv
