#include "tests/support/stage_run.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "engine/th_import.h"
#include "platform/datetime.h"
#include "target/data_module.h"
#include "target/query.h"
#include "target/transaction.h"
#include "tests/support/text_shape.h"
#include "tests/support/wait_until.h"

namespace zv::test {

// The real import thread, keeping what the tests read after its end.
class RecordedImport : public TThImport {
 public:
  using TThImport::TThImport;

  // The run log as it stood when the work ended; the end handler empties the thread's own.
  std::vector<std::string> log_lines;

 protected:
  void Execute() override {
    TThImport::Execute();
    // Phase codes and progress are posted, not waited for; this send returns
    // only when the reply window has handled all of them.
    platform::SendMessage(FReplyWnd, ReplyRecorder::kSync, 0, 0);
  }
  void OnEnd() override {
    log_lines = LogLines;
    TThImport::OnEnd();
  }
};

StageRun::StageRun(const std::string& source_data_sql)
    : source_(std::make_unique<StandinServer>(SourceDataset::Rows(source_data_sql))) {
  CreateModules();
}

StageRun::StageRun(const dataset::DatasetOptions& source)
    : source_(std::make_unique<StandinServer>(SourceDataset(source))) {
  CreateModules();
}

void StageRun::CreateModules() {
  std::filesystem::create_directory(log_dir_);
  // These are the fixed configuration id, branch -1 and data version 3. No phase flag is set here,
  // so each test enables its own.
  options_.IdKonfImport = 1;
  options_.IdOddzialu = -1;
  options_.WersjaZrodla = 3;
  options_.Katalog1 = log_dir_;
  options_.NazwaSkrotKon = "DETALICZNY";
  options_.MagazynDef = "MAGAZYN GŁÓWNY";
  TdmSettings settings = DefaultTdmSettings({ServerHost() + ":", "", db_.Path()}, [] { return false; });
  settings.pass_dm = &pass_dm_;
  CreateDM(settings);
  if (!DM().DbConnected()) throw std::runtime_error("the target module did not connect to " + db_.Name());
  reply_ = std::make_unique<ReplyRecorder>();
}

// The thread goes first because it uses the target and source modules; only then is the source
// connection closed and the target module freed.
StageRun::~StageRun() {
  thread_.reset();
  source_module_.dbFPPCS().Close();
  FreeDM();
}

void StageRun::SourceSql(const std::string& sql) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(source_->DatabasePath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  // The message is taken before the close frees the handle.
  const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error("the source dataset refused " + sql + ": " + message);
  source_changed_ = true;
}

void StageRun::CrmSql(const std::string& script) { ExecuteScript(db_.Name(), script); }

void StageRun::Run() {
  if (source_changed_) {
    source_module_.dbFPPCS().Close();
    source_->Restart();
    source_changed_ = false;
  }
  TOpcjeGImp options = options_;
  const TOpcjeGImp reach = source_->Configuration();
  options.Serwer = reach.Serwer;
  options.Login = reach.Login;
  options.Haslo = reach.Haslo;
  options.CzasStartu = Now();
  source_module_.ConnectFPPCS(options);

  // The old thread is released before its reply window is replaced. Each run gets a new recorder,
  // so messages never mix between runs.
  thread_.reset();
  reply_ = std::make_unique<ReplyRecorder>();
  thread_ = std::make_shared<RecordedImport>(main_loop_.Loop(), reply_->Handle(), DM(), source_module_);
  thread_->SetBranch(options.IdOddzialu, false);
  thread_->SetPriorityBelowNormal();
  thread_->HandOver(options, false, "");
  thread_->Resume();
  auto ended = [this] { return EndReport().has_value(); };
  // On timeout the run is asked to stop and given the same limit again.
  if (!WaitUntil(ended, run_limit_)) {
    ADD_FAILURE() << "the run did not end; it is asked to stop";
    thread_->Terminate();
    if (!WaitUntil(ended, run_limit_)) {
      // The thread still uses the modules this object is about to free.
      std::cerr << "the run did not stop" << std::endl;
      std::abort();
    }
  }
  // Work queued now runs after the end handler has returned.
  main_loop_.Run([] {});
  log_lines_ = thread_->log_lines;
  for (const std::string& phase : thread_->TransactionsLeftActive())
    ADD_FAILURE() << phase << " left the CRM main transaction active";
}

std::vector<std::int64_t> StageRun::PhaseCodes() {
  std::vector<std::int64_t> codes;
  for (const auto& m : reply_->Messages())
    if (m.id == msg::kPhase) codes.push_back(m.wparam);
  return codes;
}

std::optional<std::int64_t> StageRun::EndReport() {
  // The first end-of-run message decides; with none yet the result is nullopt, which Run polls
  // for.
  for (const auto& m : reply_->Messages())
    if (m.id == msg::kEndOfRun) return m.wparam;
  return std::nullopt;
}

std::vector<std::string> MaskedElapsed(std::vector<std::string> lines) {
  for (std::string& line : lines) line = MaskedElapsedLine(std::move(line));
  return lines;
}

std::vector<std::string> FirstPhaseLines(const std::vector<std::string>& status_lines) {
  auto line = status_lines.begin();
  while (line != status_lines.end() && !line->starts_with("Before: ")) ++line;
  if (line != status_lines.end()) ++line;
  std::vector<std::string> phase;
  for (; line != status_lines.end() && !line->starts_with("Czas pracy importu: "); ++line) phase.push_back(*line);
  return phase;
}

}  // namespace zv::test
