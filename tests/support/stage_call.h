#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/stage_context.h"
#include "engine/th_import.h"
#include "platform/event_loop.h"
#include "source/dm_import_fppcs.h"
#include "target/data_module.h"
#include "tests/support/firebird_database.h"
#include "tests/support/reply_recorder.h"

// One stage called on its own, for what a whole run (StageRun) cannot reach:
// the single-record imports that other phases make, a stop request after a
// chosen row. Against real parts: a CRM database of its own on the private
// server, a target module connected to it, the source module connected to a
// stand-in, the CRM's reply window, and an import thread that is never
// resumed, whose run log, reports, stop request and hooks the stage uses as
// in a run.
//
//   StandinServer source{SourceDataset::Rows("INSERT INTO MATERIA (M_KOD) VALUES ('A');")};
//   StageCall call(source.Configuration());
//   int id = stages::ImportGoods(call.Context(), "A");
namespace zv::test {

class StageThread : public TThImport {
 public:
  StageThread(platform::EventLoop& main_loop, platform::WindowHandle reply_window, TDM& crm, TDMImportFPPCS& source)
      : TThImport(main_loop, reply_window, crm, source), target_(crm) {}

  StageContext ContextWith(const SourceQueries& queries) {
    return StageContext{*this, *this, FOpcje, Cache, target_, queries, Run};
  }
  TImportCache& ImportCache() { return Cache; }
  // The run log so far (detail lines only with detailed logging).
  const std::vector<std::string>& Lines() const { return LogLines; }
  // The stop request, made as the CRM would make it, right after the n-th
  // detail line from now on.
  void StopAfterDetails(int n) { details_before_stop_ = n; }
  // The stop request made right before the n-th stop test from now on: for a
  // phase that tests once per row, a request that comes after n - 1 rows were
  // read, however far their writing got.
  void StopAtCheck(int n) { checks_before_stop_ = n; }

  // The progress steps made so far.
  int ProgressSteps() const { return progress_steps_; }

  void AddDetail(const std::string& line) override;
  bool Terminated() const override;
  void ProgressStep() override;

 private:
  TDM& target_;
  int details_before_stop_ = -1;
  mutable int checks_before_stop_ = -1;
  int progress_steps_ = 0;
};

class StageCall {
 public:
  // `options` reaches the source (Serwer, Login, Haslo) and is what the
  // stage reads; its configuration key names the hook calls.
  explicit StageCall(const TOpcjeGImp& options);
  ~StageCall();
  StageCall(const StageCall&) = delete;
  StageCall& operator=(const StageCall&) = delete;

  StageContext& Context() { return *context_; }
  StageThread& Thread() { return *thread_; }
  TDM& Crm() { return *crm_; }
  // A query of the run besides the stage's own, for a caller's open result.
  SourceQuery& PageQuery() { return *queries_[0]; }

  // Statements as SYSDBA, committed ("^" lines between them).
  void Sql(const std::string& script) { ExecuteScript(db_.Name(), script); }
  // The CRM database, to read its committed rows.
  const CrmDatabase& Database() const { return db_; }

  // What the CRM heard: status lines, rejections, error texts.
  std::vector<std::string> Texts(std::uint32_t message) { return reply_.Texts(message); }

 private:
  CrmDatabase db_;
  TPassDM pass_dm_;
  std::unique_ptr<TDM> crm_;
  TDMImportFPPCS source_;
  platform::EventLoop loop_;  // never run: the thread is never resumed
  ReplyRecorder reply_;
  std::shared_ptr<StageThread> thread_;
  std::vector<std::unique_ptr<SourceQuery>> queries_;
  std::unique_ptr<StageContext> context_;
};

}  // namespace zv::test
