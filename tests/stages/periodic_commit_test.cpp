/*
 * Checks CommitEveryRows against a CRM test database. A loop inserts rows one at a time inside the
 * fixture's main transaction and calls it with the running row count. A commit shows as the
 * transaction no longer being active, and a COUNT through db_ then shows how many rows were
 * stored. The other cases cover a count of zero and a transaction that is already inactive.
 */
#include "stages/periodic_commit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "target/query.h"
#include "target/transaction_helpers.h"
#include "tests/stages/crm_connection.h"
#include "tests/support/stage_run.h"

namespace zv {
namespace {

using ::testing::ElementsAre;

class CommitEveryRowsTest : public test::CrmConnectionTest {
 protected:
  std::string CommittedRows() { return db_.Column("SELECT COUNT(*) FROM TEST_ROWS").at(0); }
};

TEST_F(CommitEveryRowsTest, CommitsAfterEachMultipleOf2000RowsOnly) {
  test::ExecuteScript(db_.Name(), "CREATE TABLE TEST_ROWS (N INTEGER)");
  fb::Query insert(connection_, main_, "INSERT INTO TEST_ROWS (N) VALUES (:N)");
  std::vector<int> committed_after;
  std::vector<std::string> visible_then;
  for (int rows = 1; rows <= 4001; ++rows) {
    // After each commit the transaction is inactive, so one must be started again before the next
    // insert can run.
    StartTrans(main_, "test");
    insert.Param("N").SetInteger(rows);
    insert.Execute();
    CommitEveryRows(main_, rows, "test");
    // Still active means no commit at this count: rows 1 to 1999 all pass here.
    if (main_.Active()) continue;
    committed_after.push_back(rows);
    visible_then.push_back(CommittedRows());
  }
  EXPECT_THAT(committed_after, ElementsAre(2000, 4000));
  EXPECT_THAT(visible_then, ElementsAre("2000", "4000"));
  // The row after the last multiple waits for the stage's next commit.
  EXPECT_TRUE(main_.Active());
  // Row 4001 has not been committed, so the count stays at 4000; the rollback below then discards
  // it.
  EXPECT_EQ(CommittedRows(), "4000");
  RollbackTrans(main_, "test");
}

TEST_F(CommitEveryRowsTest, NoCommitBeforeTheFirstRow) {
  StartTrans(main_, "test");
  // Zero divides by 2000 with no remainder, yet no row has been written, so nothing is committed.
  CommitEveryRows(main_, 0, "test");
  EXPECT_TRUE(main_.Active());
  RollbackTrans(main_, "test");
}

TEST_F(CommitEveryRowsTest, InactiveTransactionAtAMultipleStaysAsItIs) {
  // At a multiple, with no transaction running, the call must neither throw nor start one.
  EXPECT_NO_THROW(CommitEveryRows(main_, 2000, "test"));
  EXPECT_FALSE(main_.Active());
}

}  // namespace
}  // namespace zv
