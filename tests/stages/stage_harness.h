#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/import_cache.h"
#include "engine/stage_context.h"
#include "shell/opcje.h"
#include "source/dm_import_fppcs.h"
#include "source/source_query.h"
#include "tests/stages/crm_target.h"
#include "tests/support/standin_server.h"

// A stage run on its own, without the import thread: the CRM database and the
// target module, a stand-in serving the source rows a test gives, and a run
// log and hooks that record what the stage did.
namespace zv::test {

// The run log as the stage wrote it. `log` holds what the run-log file would:
// status lines, log-only lines, detail lines (with detailed logging) and
// "ODRZUT: " lines; the other lists what reached the CRM.
class RecordingStageLog : public StageLog {
 public:
  bool detailed = true;
  std::vector<std::string> log;
  std::vector<std::string> statuses;
  std::vector<std::string> rejections;  // each text once, as the CRM hears them
  std::vector<std::string> errors;
  std::vector<int> progress_ranges;
  int progress_steps = 0;
  // Called after each progress step with the number of steps so far; a test
  // asks for a stop here to stop the stage between two rows.
  std::function<void(int steps)> on_step;

  void AddLog(const std::string& line) override;
  void AddLogOnly(const std::string& line) override { log.push_back(line); }
  void AddDetail(const std::string& line) override;
  void AddRejection(const std::string& text) override;
  void ReportError(const std::string& text) override { errors.push_back(text); }
  void ProgressStart(int position, int range) override;
  void ProgressStep() override;
  bool Terminated() const override { return terminated_; }
  void Terminate() override { terminated_ = true; }

 private:
  bool terminated_ = false;
};

// Hooks that answer as a test tells them (0 and no message by default), log
// their answer as the import thread does, and remember every call ("before 4").
class ScriptedHooks : public StageHooks {
 public:
  explicit ScriptedHooks(StageLog& log) : log_(log) {}

  void AnswerBefore(int stage, int result, std::string message = {}) { before_[stage] = {result, std::move(message)}; }
  // The before-hook of `stage` raises zv::Error with this message and code.
  void FailBefore(int stage, std::string message, int code) { failing_[stage] = {code, std::move(message)}; }

  HookAnswer RunBeforeHook(int stage) override;
  HookAnswer RunAfterHook(int stage) override;

  std::vector<std::string> calls;

 private:
  StageLog& log_;
  std::map<int, HookAnswer> before_;
  std::map<int, std::pair<int, std::string>> failing_;
};

// Everything a stage works with. The source holds the FPP CS tables with the
// rows `source_sql` inserts (SQLite statements).
class StageHarness {
 public:
  explicit StageHarness(const std::string& source_sql);
  ~StageHarness();

  StageContext Context();

  CrmTarget crm;
  StandinServer source_server;
  TDMImportFPPCS source;
  std::unique_ptr<SourceQuery> page_query, goods_query, contractors_query, totals_query;
  RecordingStageLog log;
  ScriptedHooks hooks{log};
  TOpcjeGImp options;
  TImportCache cache;
  RunState run;
};

// The lines without the speed line ("  <n> dokumentów/s"), which a stage
// leaves out when no millisecond has passed.
std::vector<std::string> WithoutRateLine(std::vector<std::string> lines);

}  // namespace zv::test
