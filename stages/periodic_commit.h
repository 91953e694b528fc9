#pragma once

#include <string_view>

namespace zv::fb {
class Transaction;
}

namespace zv {

// Rows between two commits of a stage's main transaction, so that an error
// loses at most this many rows and the server's undo log stays small.
inline constexpr int kCommitEveryRows = 2000;

// Commits `transaction` (when active) after every kCommitEveryRows-th row:
// when `rows`, the rows done so far, is a positive multiple of it.
void CommitEveryRows(fb::Transaction& transaction, int rows, std::string_view label);

}  // namespace zv
