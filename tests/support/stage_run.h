#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/control_messages.h"
#include "shell/opcje.h"
#include "source/dm_import_fppcs.h"
#include "target/pass_dm.h"
#include "tests/support/channel.h"
#include "tests/support/firebird_database.h"
#include "tests/support/loop_thread.h"
#include "tests/support/reply_recorder.h"
#include "tests/support/standin_server.h"
#include "tests/support/temp_dir.h"
#include "tools/fppcs-dataset/dataset_options.h"

namespace zv::test {

class RecordedImport;

// Import runs of the real import thread inside the test process, for the
// tests of the stages: a fresh CRM database on the private server with the
// process's target module (DM()) connected to it, a SQL Server stand-in
// serving the FPP CS dataset through a source module of its own, and the
// thread's end handler on an event loop of its own. The CRM's reply window
// records every report of a run.
//
//   StageRun run("INSERT INTO MATERIA (M_KOD) VALUES ('A');");
//   run.CrmSql("INSERT INTO TOWARY (ID, SKROTNAZWY) VALUES (1, 'A')");
//   run.Options().ArchiwizujTowary = true;
//   run.Run();
//   EXPECT_THAT(run.Errors(), IsEmpty());
//
// The target module is the process's one: one StageRun at a time.
class StageRun {
 public:
  // The source: the FPP CS tables with the rows `source_data_sql` adds (SQLite
  // SQL run after the schema), or a dataset generated from `source`.
  explicit StageRun(const std::string& source_data_sql = {});
  explicit StageRun(const dataset::DatasetOptions& source);
  ~StageRun();
  StageRun(const StageRun&) = delete;
  StageRun& operator=(const StageRun&) = delete;

  // The configuration the next run gets. No phase is enabled at first; data
  // version 3, short log, a log directory of the test's own. The source's
  // server and login are set by Run.
  TOpcjeGImp& Options() { return options_; }
  const std::string& LogDir() const { return log_dir_; }

  // Changes the source dataset (SQLite SQL on the stand-in's file); the next
  // run sees the change.
  void SourceSql(const std::string& sql);
  // Runs statements on the CRM database as the administrator (see ExecuteScript).
  void CrmSql(const std::string& script);
  // The CRM database, to read its committed rows (Rows, Column, Integer ...).
  const CrmDatabase& Crm() const { return db_; }
  // The first column of every row of a query on the CRM database.
  std::vector<std::string> Column(const std::string& sql) const { return db_.Column(sql); }
  std::string CrmDatabaseName() const { return db_.Name(); }

  // One import run to its end report, as the control window starts it: the
  // source connected, the thread handed the configuration and resumed. A
  // phase that left the CRM main transaction active fails the test, and so
  // does a run that takes longer than the limit (120 s unless set; the
  // benchmarks' large runs need more).
  void Run();
  void SetRunLimit(std::chrono::seconds limit) { run_limit_ = limit; }

  // What the last run left. Its run log, as the thread kept it when its work
  // ended (the end handler's lines follow only in StatusLines).
  const std::vector<std::string>& LogLines() const { return log_lines_; }
  // Texts the CRM received: status lines (0x40A; an empty line comes as " "),
  // rejections (0x40B) and error texts (0x46A), in order.
  std::vector<std::string> StatusLines() { return reply_->Texts(msg::kStatusLine); }
  std::vector<std::string> Rejections() { return reply_->Texts(msg::kRejection); }
  std::vector<std::string> Errors() { return reply_->Texts(msg::kErrorText); }
  // The phase codes posted (0x467), in order.
  std::vector<std::int64_t> PhaseCodes();
  // The end report's wParam (0x465): 1 when the run was interrupted.
  std::optional<std::int64_t> EndReport();
  // Every message the CRM received.
  std::vector<ReplyRecorder::Received> Messages() { return reply_->Messages(); }

 private:
  void CreateModules();

  PrivateChannel channel_;
  TempDir dir_;
  std::string log_dir_ = dir_.File("logi");
  CrmDatabase db_;
  std::unique_ptr<StandinServer> source_;
  bool source_changed_ = false;
  TPassDM pass_dm_;
  TDMImportFPPCS source_module_;
  LoopThread main_loop_;
  TOpcjeGImp options_;
  std::unique_ptr<ReplyRecorder> reply_;
  std::shared_ptr<RecordedImport> thread_;
  std::chrono::seconds run_limit_{120};  // generous, for sanitizer builds on a busy machine
  std::vector<std::string> log_lines_;
};

// The lines with every elapsed time ("    12 ms") shown as "<n> ms", so that a
// run compares with its expected lines.
std::vector<std::string> MaskedElapsed(std::vector<std::string> lines);

// The status lines of the first phase of a run: after the run's before-hook
// line ("Before: ...") up to the snapshot line "Czas pracy importu: ..."
// written after the phase.
std::vector<std::string> FirstPhaseLines(const std::vector<std::string>& status_lines);

}  // namespace zv::test
