/*
 * Drives one import run through an event loop. Run launches the importer, registers handlers on a
 * reply window for the reports it sends back, and starts a 50 ms timer that watches the child
 * process. Begin, queued on the loop, finds the control window by caption and sends the
 * configuration and start messages. The stage moves from Launching to Running on a successful
 * start, to Closing once the close message is sent, and to Done when Finish quits the loop with
 * the code that Run returns. A stop is sent at most once, whether it comes from Ctrl-C or from a
 * matching status line or rejection.
 */
#include "tools/crmctl/import_session.h"

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

#include "platform/control_channel.h"
#include "platform/control_messages.h"
#include "platform/event_loop.h"
#include "tools/crmctl/child_process.h"
#include "tools/crmctl/interrupt_watcher.h"
#include "tools/crmctl/reply_window.h"
#include "tools/crmctl/run_summary.h"

namespace zv::crmctl {
namespace {

constexpr auto kFindPollInterval = std::chrono::milliseconds(50);
constexpr auto kProcessPollInterval = std::chrono::milliseconds(50);

// Formats a message id for the log, e.g. 255 as 0xFF; 16 bytes hold the longest 32-bit form,
// 0xFFFFFFFF, and its terminator.
std::string Hex(std::uint32_t message_id) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%X", message_id);
  return buffer;
}

class ImportSession {
 public:
  ImportSession(const ImportSessionOptions& options, ReportPrinter& printer) : options_(options), printer_(printer) {}

  int Run();

 private:
  // Launching lasts until the start succeeds, Running while the run lasts, Closing after the close
  // message, and Done once the loop was told to quit.
  enum class Stage { Launching, Running, Closing, Done };

  void Begin();
  bool FindControlWindow();
  platform::LResult Send(std::uint32_t message_id, platform::WParam wparam, platform::LParam lparam);
  void RequestStop();
  // Sends the stop request when `text` (a report of this kind) begins with `prefix`.
  void StopAt(const char* kind, const std::string& prefix, const std::string& text);
  void StatusLine(const std::string& text);
  void EndOfRun(bool interrupted);
  void Close();
  void CheckProcess();
  void Finish(int code);

  ImportSessionOptions options_;
  ReportPrinter& printer_;
  platform::EventLoop loop_;
  std::unique_ptr<ReplyWindow> reply_;
  std::unique_ptr<ChildProcess> child_;
  std::unique_ptr<InterruptWatcher> interrupt_;
  RunSummary summary_;
  std::string caption_;
  platform::WindowHandle control_ = 0;
  Stage stage_ = Stage::Launching;
  // Starts as completed; an interrupted end or early exit replaces it only while it still reads
  // completed, so a refused start is kept.
  int exit_code_ = kRunCompleted;
  bool stop_sent_ = false;
  bool end_seen_ = false;
  std::chrono::steady_clock::time_point close_deadline_;
};

int ImportSession::Run() {
  std::error_code ec;
  // A missing file is reported before anything is launched; the canonical form also gives the full
  // path that the caption needs.
  const auto program = std::filesystem::canonical(options_.zevazav, ec);
  if (ec) {
    std::cerr << "crmctl: importer not found: " << options_.zevazav << std::endl;
    return kUsageOrLaunchError;
  }
  // The importer names its window after its own full path.
  caption_ = program.string() + "#" + options_.id;
  std::vector<std::string> arguments = {"-tavrol", "-ID=" + options_.id, "-DBHOST=" + options_.dbhost,
                                        "-DBPATH=" + options_.dbpath, "-DBFILE=" + options_.dbfile};
  if (options_.show) arguments.push_back("-SHOW=1");

  // The reply window gets a name unique to this crmctl process, and its handle goes to the
  // importer with the start message.
  reply_ = std::make_unique<ReplyWindow>(loop_, printer_, "crmctl#" + std::to_string(getpid()));
  reply_->OnEndOfRun([this](bool interrupted) { EndOfRun(interrupted); });
  reply_->OnRunRefused([this] { exit_code_ = kStartRefused; });
  reply_->OnStatusLine([this](const std::string& text) { StatusLine(text); });
  reply_->OnPhase([this](std::int64_t code) { summary_.Phase(code, ReportPrinter::SteadyMilliseconds()); });
  if (options_.stop_on_rejection)
    reply_->OnRejection([this](const std::string& text) { StopAt("rejection", *options_.stop_on_rejection, text); });
  // Ctrl-C is ours from before the launch: one arriving right after it must
  // not end crmctl at once and leave the importer running without its CRM.
  interrupt_ = std::make_unique<InterruptWatcher>(loop_, [this] { RequestStop(); });
  try {
    child_ = std::make_unique<ChildProcess>(program.string(), arguments);
  } catch (const std::exception& e) {
    std::cerr << "crmctl: " << e.what() << std::endl;
    return kUsageOrLaunchError;
  }
  std::string command_line = program.string();
  for (const auto& a : arguments) command_line += " " + a;
  printer_.Line("launch", "pid " + std::to_string(child_->Pid()) + " " + command_line);

  // The timer does nothing while the stage is Launching. Begin is queued instead of called so that
  // it runs inside the loop after Run enters it.
  loop_.StartTimer(kProcessPollInterval, [this] { CheckProcess(); });
  loop_.Invoke([this] { Begin(); });
  // Returns the code given to Finish. interrupt_ is reset before the summary is printed, so the
  // default signal handlers are back from then on.
  const int code = loop_.Run();
  interrupt_.reset();
  printer_.Finish();
  summary_.End(ReportPrinter::SteadyMilliseconds());
  if (options_.summary && !summary_.Phases().empty()) printer_.Block("summary", SummaryTable(summary_.Phases()));
  return code;
}

void ImportSession::Begin() {
  // On failure FindControlWindow has already called Finish, so nothing more is done here.
  if (!FindControlWindow()) return;
  // The ini file path travels as text in the lParam, and its result is logged in the same form as
  // Send's.
  if (options_.ini_file)
    printer_.Line("sent", Hex(msg::kIniFile) + " result " +
                              std::to_string(platform::SendMessageWithTextInLParam(
                                  control_, msg::kIniFile, options_.ini_flag, *options_.ini_file)));
  if (options_.branches) Send(msg::kBranches, *options_.branches, 0);
  Send(msg::kConfigure, options_.session, options_.config);
  // A Ctrl-C during the search or configuration is acted on here: RequestStop ignores it while the
  // stage is Launching, so the run is closed without being started.
  if (interrupt_->Requested()) {
    printer_.Line("interrupt", "stop requested before the start");
    exit_code_ = kRunInterrupted;
    Close();
    return;
  }
  const auto result = platform::SendMessage(control_, msg::kStart, options_.start_value, reply_->Handle());
  // -1 means the importer refused the start; any other result is the lock key.
  if (result == -1) {
    printer_.Line("start", "failed");
    exit_code_ = kStartRefused;
    Close();
    return;
  }
  printer_.Line("start", "lock key " + std::to_string(result));
  // Only Launching becomes Running, so a stage moved on by reports handled while the start message
  // was pending is kept.
  if (stage_ == Stage::Launching) stage_ = Stage::Running;
  // RequestStop ignored a Ctrl-C that arrived while the start message was pending, so the stop is
  // sent now.
  if (interrupt_->Requested()) RequestStop();
}

bool ImportSession::FindControlWindow() {
  // Polls every 50 ms in the loop's own thread, so the loop handles nothing else during the
  // search. The search ends when the window appears, the importer exits, Ctrl-C arrives or
  // find_timeout passes.
  const auto deadline = std::chrono::steady_clock::now() + options_.find_timeout;
  for (;;) {
    control_ = platform::FindWindow(caption_);
    if (control_ != 0) {
      printer_.Line("window", std::to_string(control_) + " " + caption_);
      return true;
    }
    if (const auto ended = child_->Ended()) {
      std::cerr << "crmctl: the importer ended (exit " << *ended << ") before its control window appeared" << std::endl;
      Finish(kUsageOrLaunchError);
      return false;
    }
    if (interrupt_->Requested() || std::chrono::steady_clock::now() >= deadline) {
      std::cerr << "crmctl: " << (interrupt_->Requested() ? "interrupted" : "timed out")
                << " waiting for the control window " << caption_ << std::endl;
      // The importer is still running here, so it is stopped before the loop quits.
      child_->Stop();
      Finish(kUsageOrLaunchError);
      return false;
    }
    std::this_thread::sleep_for(kFindPollInterval);
  }
}

platform::LResult ImportSession::Send(std::uint32_t message_id, platform::WParam wparam, platform::LParam lparam) {
  const auto result = platform::SendMessage(control_, message_id, wparam, lparam);
  printer_.Line("sent", Hex(message_id) + " result " + std::to_string(result));
  return result;
}

void ImportSession::RequestStop() {
  // Before the start, Begin sees the flag itself; after the end there is nothing to stop.
  if (stage_ != Stage::Running || stop_sent_) return;
  stop_sent_ = true;
  printer_.Line("interrupt", "stop requested");
  Send(msg::kTerminate, 0, 0);
}

void ImportSession::StopAt(const char* kind, const std::string& prefix, const std::string& text) {
  // The first status lines may come while the start message still waits for
  // its answer; the control window is known by then, and the run exists.
  if (stop_sent_ || end_seen_ || control_ == 0 || !text.starts_with(prefix)) return;
  stop_sent_ = true;
  printer_.Line("interrupt", std::string("stop requested at the ") + kind + ": " + text);
  Send(msg::kTerminate, 0, 0);
}

void ImportSession::StatusLine(const std::string& text) {
  if (summary_.Status(text, ReportPrinter::SteadyMilliseconds())) printer_.Activity(*summary_.CurrentPhase());
  if (options_.stop_on_status) StopAt("status line", *options_.stop_on_status, text);
}

void ImportSession::EndOfRun(bool interrupted) {
  // The end may be reported more than once; only the first report counts, and it closes the phase
  // timing in summary_.
  if (end_seen_) return;
  end_seen_ = true;
  summary_.End(ReportPrinter::SteadyMilliseconds());
  // An interrupted end replaces only a completed code, so kStartRefused set by the reply window is
  // kept.
  if (interrupted && exit_code_ == kRunCompleted) exit_code_ = kRunInterrupted;
  // Answered outside the end report's handler, so that the importer has
  // finished reporting before it is told to close.
  loop_.Invoke([this] {
    Send(msg::kTerminated, 0, 0);
    Close();
  });
}

void ImportSession::Close() {
  // Sets the deadline that CheckProcess enforces: an importer that has not exited by exit_timeout
  // after the close message is stopped.
  stage_ = Stage::Closing;
  close_deadline_ = std::chrono::steady_clock::now() + options_.exit_timeout;
  Send(msg::kClose, 0, 0);
}

void ImportSession::CheckProcess() {
  // Nothing is watched during Launching, where FindControlWindow checks the child itself, or after
  // Done.
  if (stage_ == Stage::Launching || stage_ == Stage::Done) return;
  if (const auto ended = child_->Ended()) {
    printer_.Line("exit", *ended);
    // An exit while Running means no end of run was reported; in Closing an exit is the expected
    // outcome.
    if (stage_ == Stage::Running) {
      std::cerr << "crmctl: the importer ended before the end of the run" << std::endl;
      if (exit_code_ == kRunCompleted) exit_code_ = kRunInterrupted;
    }
    Finish(exit_code_);
    return;
  }
  if (stage_ == Stage::Closing && std::chrono::steady_clock::now() >= close_deadline_) {
    std::cerr << "crmctl: the importer did not end within " << options_.exit_timeout.count() << " ms"
              << " after the close message; stopping it" << std::endl;
    child_->Stop();
    // After Stop the child has normally been reaped; if not, "unknown" is printed.
    printer_.Line("exit", child_->Ended().value_or("unknown"));
    Finish(exit_code_);
  }
}

void ImportSession::Finish(int code) {
  // Repeated calls keep the first code, so the loop is told to quit only once.
  if (stage_ == Stage::Done) return;
  stage_ = Stage::Done;
  loop_.Quit(code);
}

}  // namespace

int RunImportSession(const ImportSessionOptions& options, ReportPrinter& printer) {
  ImportSession session(options, printer);
  return session.Run();
}

}  // namespace zv::crmctl
