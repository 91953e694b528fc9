#pragma once

#include <memory>
#include <string>
#include <vector>

#include "target/data_module.h"
#include "target/value.h"
#include "tests/support/firebird_database.h"

namespace zv::test {

// A CRM reference database of the test's own on the private server, and the
// target module connected to it as the importer connects.
class CrmTarget {
 public:
  CrmTarget();
  ~CrmTarget();
  CrmTarget(const CrmTarget&) = delete;
  CrmTarget& operator=(const CrmTarget&) = delete;

  TDM& Crm() { return *dm_; }
  // Statements as the administrator, each committed (ExecuteScript).
  void Sql(const std::string& script) { ExecuteScript(db_.Name(), script); }
  // Every row of a query, seen from a connection of its own: only what was
  // committed.
  std::vector<std::vector<fb::Value>> Rows(const std::string& sql);
  // The first column of every row, as texts.
  std::vector<std::string> Column(const std::string& sql);

 private:
  CrmDatabase db_;
  TPassDM pass_dm_;
  std::unique_ptr<TDM> dm_;
};

}  // namespace zv::test
