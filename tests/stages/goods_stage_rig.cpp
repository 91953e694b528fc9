/*
 * Builds one goods stage ready to run. It connects a CRM data module to a test database, connects
 * the source with the given options, and hands those options to a StageThread. It then builds a
 * stage context over four source queries. StageThread can end itself after a set number of detail
 * lines, and Column reads results through a connection of its own.
 */
#include "tests/stages/goods_stage_rig.h"

#include <stdexcept>

#include "target/query.h"
#include "target/transaction.h"

namespace zv::test {

// Counts details down and calls Terminate when the count reaches zero. For example, a count of 3
// stops at the third detail, and a count of 0 or less never stops.
void StageThread::AddDetail(const std::string& line) {
  TThImport::AddDetail(line);
  if (details_before_stop_ > 0 && --details_before_stop_ == 0) Terminate();
}

StageRig::StageRig(const TOpcjeGImp& options) {
  // Throws if the data module did not connect, before any source or thread work is done.
  TdmSettings settings = DefaultTdmSettings({ServerHost() + ":", "", db_.Path()}, [] { return false; });
  settings.pass_dm = &pass_dm_;
  settings.server_start_command.clear();
  crm_ = std::make_unique<TDM>(settings);
  crm_->DataModuleCreate();
  if (!crm_->DbConnected()) throw std::runtime_error("no connection to " + db_.Name());
  source_.ConnectFPPCS(options);
  thread_ = std::make_shared<StageThread>(loop_, reply_.Handle(), *crm_, source_);
  thread_->HandOver(options, false, "");
  // The context is built from these four queries, so they must outlive it.
  for (int i = 0; i < 4; ++i) queries_.push_back(source_.NewQuery());
  context_ = std::make_unique<StageContext>(
      thread_->ContextWith({*queries_[0], *queries_[1], *queries_[2], *queries_[3]}));
}

// Tears down in reverse of construction: the context before the queries it uses, then the thread.
StageRig::~StageRig() {
  context_.reset();
  queries_.clear();
  thread_.reset();
}

// Attaches separately as SYSDBA and returns the first column of each row as text, then commits the
// read-only transaction.
std::vector<std::string> StageRig::Column(const std::string& sql) {
  fb::Connection connection;
  connection.Attach(db_.Name(), Sysdba());
  fb::Transaction transaction(connection);
  fb::Query query(connection, transaction, sql);
  std::vector<std::string> values;
  for (query.Open(); !query.Eof(); query.Next()) values.push_back(query.Field(std::size_t{0}).AsString());
  query.Close();
  transaction.Commit();
  return values;
}

}  // namespace zv::test
