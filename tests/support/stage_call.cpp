/*
 * Drives one stage outside a run. StageCall builds the database, the target and source modules,
 * the reply window and a StageThread that is never resumed. The thread's overrides count detail
 * lines, stop tests and progress steps, so a test can stop the stage at a chosen point.
 */
#include "tests/support/stage_call.h"

#include <stdexcept>

namespace zv::test {

void StageThread::AddDetail(const std::string& line) {
  TThImport::AddDetail(line);
  // A countdown of n requests the stop right after the n-th line; -1 or 0 leaves it off.
  if (details_before_stop_ > 0 && --details_before_stop_ == 0) Terminate();
}

bool StageThread::Terminated() const {
  // The request comes from outside the stage, as the CRM's does.
  if (checks_before_stop_ > 0 && --checks_before_stop_ == 0) const_cast<StageThread*>(this)->Terminate();
  return TThImport::Terminated();
}

void StageThread::ProgressStep() {
  ++progress_steps_;
  TThImport::ProgressStep();
}

StageCall::StageCall(const TOpcjeGImp& options) {
  TdmSettings settings = DefaultTdmSettings({ServerHost() + ":", "", db_.Path()}, [] { return false; });
  settings.pass_dm = &pass_dm_;
  settings.server_start_command.clear();
  crm_ = std::make_unique<TDM>(settings);
  crm_->DataModuleCreate();
  if (!crm_->DbConnected()) throw std::runtime_error("no connection to " + db_.Name());
  source_.ConnectFPPCS(options);
  thread_ = std::make_shared<StageThread>(loop_, reply_.Handle(), *crm_, source_);
  thread_->HandOver(options, false, "");
  for (int i = 0; i < 3; ++i) queries_.push_back(source_.NewQuery());
  context_ = std::make_unique<StageContext>(thread_->ContextWith({*queries_[0], *queries_[1], *queries_[2]}));
}

// The context refers to the queries and the thread, so it goes first, then the queries, then the
// thread.
StageCall::~StageCall() {
  context_.reset();
  queries_.clear();
  thread_.reset();
}

}  // namespace zv::test
