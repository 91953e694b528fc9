#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/run_log_files.h"
#include "engine/stage_context.h"
#include "platform/control_channel.h"
#include "platform/datetime.h"
#include "platform/worker_thread.h"
#include "shell/import_thread_control.h"
#include "shell/opcje.h"

// The base of the import thread: everything of a run that is not import logic.
// The run log kept in memory and mirrored line by line to the CRM, rejection
// and error reports, progress, the run-log files, and the end-of-run handler
// that tells the CRM the run is over.
namespace zv {

class TFppCS : public platform::WorkerThread, public ImportThreadControl, public StageLog {
 public:
  TFppCS(platform::EventLoop& main_loop, platform::WindowHandle reply_window);

  // Driven by the control window before the run starts.
  void SetBranch(int nr_oddzialu, bool flaga_oddzialow) override;
  void SetPriorityBelowNormal() override;
  // Also what a stage asks after an error of its own.
  void Terminate() override;
  void HandOver(const TOpcjeGImp& opcje, bool odmowa, const std::string& powod_odmowy) override;
  void NotifyEnded(std::function<void()> ended) override { ended_ = std::move(ended); }
  void Resume() override;
  bool Terminated() const override { return platform::WorkerThread::Terminated(); }

  // Status line: into the run log and, cut to 255 characters, to the CRM,
  // waiting until it has been handled.
  void AddLog(const std::string& line) override;
  // Into the run log only.
  void AddLogOnly(const std::string& line) override;
  // Into the run log only, and only with detailed logging.
  void AddDetail(const std::string& line) override;
  // "ODRZUT: " + text into the run log every time; the text itself to the CRM
  // the first time it occurs in the run.
  void AddRejection(const std::string& text) override;
  // An error text for the CRM, cut to 255 characters; not logged.
  void ReportError(const std::string& text) override;
  // ReportError of the run's text for an error that ended it; the statement
  // that failed, if any, goes into the run log only.
  void ReportException(const std::exception& e);

  // A new progress range (sent); a range of 0 changes nothing.
  void ProgressStart(int position, int range) override;
  // One row done; the position is posted about 500 times per range at most.
  void ProgressStep() override;

  // n < 0: today plus n days; n >= 0: the first of the month n months back.
  static TDateTime AnalysisPeriodStart(int n, TDateTime today = Today());

  // Writes the run log: the snapshot (with the run time so far) after every
  // phase, or the final time-stamped file with detailed logging. Raises
  // FileError when the file cannot be written.
  void SaveRunLog(bool snapshot);

 protected:
  // The end-of-run handler, on the main loop's thread after Execute returned.
  void OnEnd() override;

  std::string LogDir() const;
  std::string SnapshotPath() const;

  int NrOddzialu = -1;
  bool FlagaOddzialow = false;
  bool Odmowa = false;      // the control window refused the start
  std::string PowodOdmowy;  // why, when the window had a reason to tell
  std::unordered_set<std::string> Odrzuty;
  std::vector<std::string> LogLines;
  int ProgressPosition = 0;
  int ProgressRange = 0;
  int ProgressStepSize = 0;
  int SourceSystemCode = kFppCsSourceSystemCode;
  platform::WindowHandle FReplyWnd;
  TOpcjeGImp FOpcje;
  std::uint32_t StartTick = 0;  // taken when the run begins

 private:
  void ImportTerminated();
  void TraceEnd(bool marker, int step) const;

  std::function<void()> ended_;
};

}  // namespace zv
