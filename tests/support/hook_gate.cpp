/*
 * Holds hook calls by locking one TEST_GATES row in a transaction kept open: the trigger on
 * TEST_HOOK_CALLS updates that same row, so a matching insert waits until Release rolls the gate's
 * transaction back.
 */
#include "tests/support/hook_gate.h"

#include "target/query.h"

namespace zv::test {

HookGate::HookGate(const TestDatabase& db, const std::string& procedure) {
  // The table and its trigger are created only by the first gate in a database; later gates only
  // add their own row.
  if (db.Column("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'TEST_GATES'").empty()) {
    ExecuteScript(db.Name(),
                  "CREATE TABLE TEST_GATES (NAME VARCHAR(63) NOT NULL PRIMARY KEY)\n"
                  "^\n"
                  "CREATE TRIGGER TEST_GATES_HOOK_CALLS FOR TEST_HOOK_CALLS ACTIVE BEFORE INSERT AS\n"
                  "BEGIN\n"
                  "  UPDATE TEST_GATES SET NAME = NAME WHERE NAME = NEW.NAME;\n"
                  "END");
  }
  ExecuteScript(db.Name(), "INSERT INTO TEST_GATES (NAME) VALUES ('" + procedure + "')");
  connection_.Attach(db.Name(), Sysdba());
  transaction_ = std::make_unique<fb::Transaction>(connection_);
  fb::ExecuteSql(*transaction_, "UPDATE TEST_GATES SET NAME = NAME WHERE NAME = '" + procedure + "'");
}

HookGate::~HookGate() { Release(); }

void HookGate::Release() {
  // Undone, not committed: a committed change would be a conflict for the
  // waiting update instead of a release.
  if (transaction_ && transaction_->Active()) transaction_->Rollback();
}

}  // namespace zv::test
