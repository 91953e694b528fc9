#pragma once

#include <memory>
#include <string>

#include "target/connection.h"
#include "target/transaction.h"
#include "tests/support/firebird_database.h"

namespace zv::test {

// Holds an import run inside one of the CRM's hook procedures until released,
// so that a test acts while the run is known to be alive: the record of the
// procedure's call waits for a row this gate keeps locked in a transaction of
// its own. Made before the run reaches the hook; released at the latest when
// it goes.
//
//   HookGate gate(db, "SP_ON_BEFORE_I");
//   ... start the run: it waits in its before-hook ...
//   gate.Release();
class HookGate {
 public:
  HookGate(const TestDatabase& db, const std::string& procedure);
  ~HookGate();
  HookGate(const HookGate&) = delete;
  HookGate& operator=(const HookGate&) = delete;

  // Lets the waiting call go on (and every later call of the procedure).
  void Release();

 private:
  fb::Connection connection_;
  std::unique_ptr<fb::Transaction> transaction_;
};

}  // namespace zv::test
