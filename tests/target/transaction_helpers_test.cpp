/*
 * Tests the StartTrans, CommitTrans and RollbackTrans helpers against a fresh database holding one
 * table W. The tests show that the helpers share one transaction instead of nesting. Starting an
 * active transaction does nothing, and an inner commit also commits the caller's pending rows. A
 * rollback discards them, and commit or rollback on an inactive transaction does nothing.
 * CommittedRows counts through db_ rather than through tr_.
 */
#include "target/transaction_helpers.h"

#include <gtest/gtest.h>

#include "target/query.h"
#include "tests/support/firebird_database.h"

namespace zv {
namespace {

class TransactionHelpers : public testing::Test {
 protected:
  void SetUp() override {
    // The table is created and committed before connection_ attaches, so the fixture's connection
    // sees it.
    test::ExecuteScript(db_.Name(), "create table W (ID integer)");
    connection_.Attach(db_.Name(), test::Sysdba());
  }
  void Insert(int id) {
    fb::Query q(connection_, tr_, "insert into W (ID) values (:id)");
    q.Param("id").SetInteger(id);
    q.Execute();
  }
  std::int64_t CommittedRows() { return db_.Integer("select count(*) from W"); }
  // A unit of work of its own, as a bracketed operation does it.
  void BracketedInsert(int id) {
    StartTrans(tr_, "Test.BracketedInsert");
    try {
      Insert(id);
      CommitTrans(tr_, "Test.BracketedInsert");
    } catch (...) {
      RollbackTrans(tr_, "Test.BracketedInsert");
      throw;
    }
  }

  // Declaration order matters: the database exists before connection_ attaches to it in SetUp, and
  // tr_ is built on connection_, so tr_ is destroyed first and the database is dropped last.
  test::TestDatabase db_;
  fb::Connection connection_;
  fb::Transaction tr_{connection_};
};

TEST_F(TransactionHelpers, CommitAndRollbackOnAnInactiveTransactionDoNothing) {
  EXPECT_NO_THROW(CommitTrans(tr_, ""));
  EXPECT_NO_THROW(RollbackTrans(tr_, "DataModule.TestDB"));
  EXPECT_FALSE(tr_.Active());
}

TEST_F(TransactionHelpers, StartOnAnActiveTransactionNeitherCommitsNorRestarts) {
  StartTrans(tr_, "");
  Insert(1);
  StartTrans(tr_, "");
  EXPECT_TRUE(tr_.Active());
  EXPECT_EQ(CommittedRows(), 0);
  RollbackTrans(tr_, "");
  EXPECT_EQ(CommittedRows(), 0);  // the insert went with the one transaction
}

TEST_F(TransactionHelpers, InnerUnitOfWorkCommitsTheCallersPendingWork) {
  StartTrans(tr_, "");
  Insert(1);
  BracketedInsert(2);
  EXPECT_FALSE(tr_.Active());
  EXPECT_EQ(CommittedRows(), 2);
  CommitTrans(tr_, "");  // the outer commit finds nothing to do
  EXPECT_EQ(CommittedRows(), 2);
}

TEST_F(TransactionHelpers, FailedInnerUnitOfWorkDiscardsTheCallersWorkToo) {
  StartTrans(tr_, "");
  Insert(1);
  StartTrans(tr_, "");
  try {
    // This fails because the table does not exist; the rollback then also undoes the earlier
    // Insert(1).
    fb::Query(connection_, tr_, "insert into NOWHERE values (1)").Execute();
  } catch (const std::exception&) {
    RollbackTrans(tr_, "");
  }
  EXPECT_FALSE(tr_.Active());
  EXPECT_EQ(CommittedRows(), 0);
}

}  // namespace
}  // namespace zv
