#include "engine/fpp_cs.h"

#include <filesystem>
#include <system_error>

#include "engine/run_error_text.h"
#include "engine/run_log_lines.h"
#include "platform/control_messages.h"
#include "platform/error.h"
#include "platform/formatting.h"
#include "platform/system.h"
#include "platform/text.h"
#include "shell/configuration.h"
#include "shell/file_utils.h"

namespace zv {
namespace {

// An atom holds at most this many characters; longer texts are cut.
constexpr std::size_t kReportChars = platform::kMaxAtomChars;

std::string ReportText(const std::string& text) {
  if (text.empty()) return " ";  // an empty text cannot travel as an atom
  return text::FirstChars(text, kReportChars);
}

}  // namespace

TFppCS::TFppCS(platform::EventLoop& main_loop, platform::WindowHandle reply_window)
    : platform::WorkerThread(main_loop), FReplyWnd(reply_window) {}

void TFppCS::SetBranch(int nr_oddzialu, bool flaga_oddzialow) {
  NrOddzialu = nr_oddzialu;
  FlagaOddzialow = flaga_oddzialow;
}

void TFppCS::SetPriorityBelowNormal() { platform::WorkerThread::SetPriorityBelowNormal(); }

void TFppCS::Terminate() { platform::WorkerThread::Terminate(); }

void TFppCS::HandOver(const TOpcjeGImp& opcje, bool odmowa, const std::string& powod_odmowy) {
  FOpcje = opcje;
  Odmowa = odmowa;
  PowodOdmowy = powod_odmowy;
}

void TFppCS::Resume() { platform::WorkerThread::Resume(); }

void TFppCS::AddLog(const std::string& line) {
  LogLines.push_back(line);
  platform::SendTextMessage(FReplyWnd, msg::kStatusLine, ReportText(line));
}

void TFppCS::AddLogOnly(const std::string& line) { LogLines.push_back(line); }

void TFppCS::AddDetail(const std::string& line) {
  if (FOpcje.LogSzczegolowy) LogLines.push_back(line);
}

void TFppCS::AddRejection(const std::string& text) {
  LogLines.push_back("ODRZUT: " + text);
  if (Odrzuty.insert(text).second) platform::SendTextMessage(FReplyWnd, msg::kRejection, ReportText(text));
}

void TFppCS::ReportError(const std::string& text) {
  platform::SendTextMessage(FReplyWnd, msg::kErrorText, text::FirstChars(text, kReportChars));
}

void TFppCS::ReportException(const std::exception& e) {
  ReportError(RunExceptionText(e));
  // The CRM hears what the database said; which statement said it is for
  // whoever reads the run log.
  if (const std::string statement = StatementLine(e); !statement.empty()) AddLogOnly(statement);
}

void TFppCS::ProgressStart(int position, int range) {
  if (range == 0) return;
  ProgressPosition = position;
  ProgressRange = range;
  ProgressStepSize = range / 500;
  platform::SendMessage(FReplyWnd, msg::kProgress, msg::kProgressRange, range);
}

void TFppCS::ProgressStep() {
  ++ProgressPosition;
  if (ProgressStepSize == 0 || ProgressPosition % ProgressStepSize == 0 || ProgressPosition == ProgressRange)
    platform::PostMessage(FReplyWnd, msg::kProgress, msg::kProgressPosition, ProgressPosition);
}

TDateTime TFppCS::AnalysisPeriodStart(int n, TDateTime today) { return zv::AnalysisPeriodStart(n, today); }

std::string TFppCS::LogDir() const { return LogDirectory(FOpcje.Katalog1); }

std::string TFppCS::SnapshotPath() const {
  return LogDir() + LogFilePrefix(SourceSystemCode) + BranchPart(NrOddzialu) + "PRACUJE.log";
}

void TFppCS::SaveRunLog(bool snapshot) {
  if (snapshot) {
    AddLog("Czas pracy importu: " + RunDurationText(TicksSince(StartTick)));
    AddLog("");
  }
  if (!snapshot && !FOpcje.LogSzczegolowy) return;
  const std::string path =
      snapshot ? SnapshotPath()
               : LogDir() + LogFilePrefix(SourceSystemCode) + BranchPart(NrOddzialu) + LogFileTimestamp(Now()) + ".log";
  if (!SaveLinesToFile(path, LogLines, true)) throw FileError("Nie można zapisać logu importu: " + path);
}

void TFppCS::TraceEnd(bool marker, int step) const {
  if (!marker) return;
  // A diagnostic trace: a line that cannot be written must not disturb the end of the run.
  SaveLineToFile(LogDir() + "debug_import.log",
                 fmt_settings::DateTimeToStr(Now()) + " Koniec sc " + std::to_string(step), false);
}

void TFppCS::OnEnd() {
  ImportTerminated();
  if (ended_) ended_();
}

void TFppCS::ImportTerminated() {
  bool end_reported = false;
  try {
    const bool marker = IsRegularFile(LogDir() + "debug_import.txt");
    TraceEnd(marker, 1);
    if (Terminated()) {
      AddLog("");
      AddLog("IMPORT PRZERWANY!");
      AddLog("");
    }
    SaveRunLog(false);
    TraceEnd(marker, 2);
    if (!Terminated()) {
      std::error_code ignored;  // a snapshot that is not there is no error
      std::filesystem::remove(SnapshotPath(), ignored);
    }
    TraceEnd(marker, 3);
    platform::SendMessage(FReplyWnd, msg::kEndOfRun, Terminated() ? 1 : 0, 0);
    end_reported = true;
    TraceEnd(marker, 4);
    // The log of a long run is large; give it back now, not when the last owner lets go.
    LogLines = {};
    Odrzuty = {};
    TraceEnd(marker, 5);
  } catch (const std::exception& e) {
    ReportException(e);
    // The CRM waits for the end report before it closes the importer and
    // releases the lock: it must come even when the end handling failed.
    if (!end_reported) platform::SendMessage(FReplyWnd, msg::kEndOfRun, Terminated() ? 1 : 0, 0);
  }
}

}  // namespace zv
