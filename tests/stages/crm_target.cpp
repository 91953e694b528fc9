#include "tests/stages/crm_target.h"

#include <stdexcept>

#include "target/query.h"

namespace zv::test {

CrmTarget::CrmTarget() {
  TdmSettings settings = DefaultTdmSettings({ServerHost() + ":", "", db_.Path()}, [] { return false; });
  settings.pass_dm = &pass_dm_;
  settings.server_start_command.clear();
  dm_ = std::make_unique<TDM>(settings);
  dm_->DataModuleCreate();
  if (!dm_->DbConnected()) throw std::runtime_error("no connection to " + db_.Name());
}

CrmTarget::~CrmTarget() { dm_->CloseBazaDanych(); }

std::vector<std::vector<fb::Value>> CrmTarget::Rows(const std::string& sql) {
  std::vector<std::vector<fb::Value>> rows;
  db_.ForEachRow(sql, [&rows](const fb::Query& query) {
    std::vector<fb::Value>& row = rows.emplace_back();
    for (std::size_t i = 0; i < query.FieldCount(); ++i) row.push_back(query.Field(i));
  });
  return rows;
}

}  // namespace zv::test
