/*
 * Builds the CRM target module connected to the test's own database and reads committed data back
 * for checks. The constructor fills the module's settings, creates it and throws if it did not
 * connect; the destructor closes its database. Rows attaches a separate administrator connection,
 * copies every field of every row, then commits; Column keeps each row's first field as text.
 */
#include "tests/stages/crm_target.h"

#include <stdexcept>

#include "target/query.h"
#include "target/transaction.h"

namespace zv::test {

CrmTarget::CrmTarget() {
  TdmSettings settings = DefaultTdmSettings({ServerHost() + ":", "", db_.Path()}, [] { return false; });
  settings.pass_dm = &pass_dm_;
  settings.server_start_command.clear();
  dm_ = std::make_unique<TDM>(settings);
  dm_->DataModuleCreate();
  // Throwing here stops a test before it runs against a module that has no database.
  if (!dm_->DbConnected()) throw std::runtime_error("no connection to " + db_.Name());
}

CrmTarget::~CrmTarget() { dm_->CloseBazaDanych(); }

std::vector<std::vector<fb::Value>> CrmTarget::Rows(const std::string& sql) {
  fb::Connection connection;
  connection.Attach(db_.Name(), Sysdba());
  fb::Transaction transaction(connection);
  fb::Query query(connection, transaction, sql);
  std::vector<std::vector<fb::Value>> rows;
  for (query.Open(); !query.Eof(); query.Next()) {
    std::vector<fb::Value>& row = rows.emplace_back();
    for (std::size_t i = 0; i < query.FieldCount(); ++i) row.push_back(query.Field(i));
  }
  query.Close();
  transaction.Commit();
  return rows;
}

std::vector<std::string> CrmTarget::Column(const std::string& sql) {
  std::vector<std::string> values;
  // at(0) throws std::out_of_range for a query whose rows have no columns.
  for (const auto& row : Rows(sql)) values.push_back(row.at(0).AsString());
  return values;
}

}  // namespace zv::test
