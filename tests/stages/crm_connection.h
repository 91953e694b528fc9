#pragma once

#include <gtest/gtest.h>

#include "target/connection.h"
#include "target/transaction.h"
#include "tests/support/firebird_database.h"

namespace zv::test {

// A fresh CRM database and a connection to it as the administrator, with a
// transaction that, like the CRM module's main one, no statement starts on
// its own: the test brackets its units of work.
class CrmConnectionTest : public ::testing::Test {
 protected:
  CrmConnectionTest() {
    connection_.Attach(db_.Name(), Sysdba());
    main_.RequireExplicitStart(true);
  }

  CrmDatabase db_;
  fb::Connection connection_;
  fb::Transaction main_{connection_};
};

}  // namespace zv::test
