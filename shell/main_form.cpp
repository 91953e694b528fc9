#include "shell/main_form.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <iostream>

#include "platform/control_messages.h"
#include "platform/diagnostics.h"
#include "platform/error.h"
#include "platform/formatting.h"
#include "platform/system.h"
#include "platform/text.h"
#include "shell/command_line.h"
#include "shell/file_utils.h"

namespace zv {
namespace {

constexpr std::size_t kMaxErrorTextChars = 250;
constexpr std::size_t kMaxIniFileChars = 512;
constexpr auto kIdleInterval = std::chrono::milliseconds(10000);
// Lock object kind of an import configuration.
constexpr int kLockKindImport = 100;

// An absolute path without ".." steps: a relative one would depend on the
// working directory the CRM happened to start us in, and one that climbs back
// up does not name the folder it seems to.
bool PlainAbsolutePath(const std::string& directory) {
  const std::filesystem::path path(directory);
  if (!path.is_absolute()) return false;
  for (const auto& step : path)
    if (step == "..") return false;
  return true;
}

// The log directory must be such a path of an existing directory that takes a
// file that can be written and removed.
void CheckLogDirectory(const std::string& directory) {
  std::error_code ec;
  if (!PlainAbsolutePath(directory) || !std::filesystem::is_directory(directory, ec))
    throw Error("Niepoprawna konfiguracja katalogu na log importu: " + directory);
  const auto probe = (std::filesystem::path(directory) / "test.txt").string();
  if (!SaveLineToFile(probe, "", true)) throw Error("Nie można zapisać logu w katalogu na log importu");
  // Another importer starting with the same directory may have removed the
  // probe first; only a removal that fails tells of missing rights.
  std::filesystem::remove(probe, ec);
  if (ec) throw Error("Nie można usunąć logu w katalogu na log importu");
}

}  // namespace

std::string ErrorTextForCrm(std::string_view message) {
  return text::FirstChars(text::SingleLine(message), kMaxErrorTextChars);
}

TZEVAZAVMain::TZEVAZAVMain(platform::EventLoop& loop, ControlOperations& operations)
    : loop_(loop), operations_(operations) {
  window_ = std::make_unique<platform::Window>(loop_, platform::ProgramPath() + "#" + SwitchValue("ID"));
  caption_ = window_->Caption();
  debug_ = IsRegularFile("Debug.txt");
  target_path_ = {SwitchValue("DBHOST"), SwitchValue("DBPATH"), SwitchValue("DBFILE")};
  visible_ = debug_ && SwitchValue("SHOW") == "1";
  idle_timer_ = loop_.StartTimer(kIdleInterval, [] {});

  auto bind = [this](std::uint32_t id, platform::LResult (TZEVAZAVMain::*handler)(const platform::Message&)) {
    window_->On(id, [this, handler](const platform::Message& m) { return (this->*handler)(m); });
  };
  bind(msg::kIniFile, &TZEVAZAVMain::WmIniFile);
  bind(msg::kConfigure, &TZEVAZAVMain::WmConfigure);
  bind(msg::kStart, &TZEVAZAVMain::WmStart);
  bind(msg::kTerminate, &TZEVAZAVMain::WmTerminate);
  bind(msg::kTerminated, &TZEVAZAVMain::WmTerminated);
  bind(msg::kClose, &TZEVAZAVMain::WmClose);
  bind(msg::kBranches, &TZEVAZAVMain::WmBranches);
}

TZEVAZAVMain::~TZEVAZAVMain() { StopIdleTimer(); }

platform::WindowHandle TZEVAZAVMain::Handle() const { return window_ ? window_->Handle() : 0; }

void TZEVAZAVMain::Trace(std::string line) {
  if (!debug_) return;
  std::cerr << "memo: " << line << std::endl;
  memo_.push_back(std::move(line));
}

void TZEVAZAVMain::TraceCloseFailure(std::string_view step, const std::exception& e) {
  std::string line = "TZEVAZAVMain.WmClose: " + std::string(step) + ": " + e.what();
  if (!debug_) std::cerr << line << std::endl;
  Trace(std::move(line));
}

void TZEVAZAVMain::StopIdleTimer() {
  if (!idle_timer_) return;
  loop_.StopTimer(*idle_timer_);
  idle_timer_.reset();
}

void TZEVAZAVMain::ReportError(const std::exception& error) {
  if (const std::string statement = StatementLine(error); !statement.empty()) Trace(statement);
  // Before the first start there is no reply window: the text reaches no one.
  if (reply_window_ == 0) return;
  platform::SendTextMessage(reply_window_, msg::kErrorText, ErrorTextForCrm(error.what()));
}

platform::LResult TZEVAZAVMain::WmIniFile(const platform::Message& m) {
  Trace("INIPLIK");
  StopIdleTimer();
  ini_file_ = text::FirstChars(platform::GetAtomName(m.lparam).value_or(""), kMaxIniFileChars);
  platform::DeleteAtom(m.lparam);
  ini_flag_ = m.wparam == 1;
  Trace(ini_file_);
  return msg::kAcknowledged;
}

platform::LResult TZEVAZAVMain::WmBranches(const platform::Message& m) {
  Trace("LPODDZIALU");
  StopIdleTimer();
  oddzialy_flag_ = m.wparam == 1;
  Trace(oddzialy_flag_ ? "1" : "0");
  return msg::kAcknowledged;
}

platform::LResult TZEVAZAVMain::WmConfigure(const platform::Message& m) {
  Trace("INI");
  opcje_.IdSesji = static_cast<std::int32_t>(m.wparam);
  opcje_.IdKonfImport = static_cast<std::int32_t>(m.lparam);
  try {
    operations_.LoadConfiguration(opcje_);
  } catch (const std::exception& e) {
    ReportError(e);
  }
  return 0;
}

platform::LResult TZEVAZAVMain::WmStart(const platform::Message& m) {
  Trace("START");
  // One process serves one run: a second start would leave the first run's
  // lock and thread without an owner.
  if (run_active_) {
    if (m.lparam != 0)
      platform::SendTextMessage(m.lparam, msg::kErrorText, "Import jest już uruchomiony w tym procesie.");
    return -1;
  }
  platform::LResult result = -1;
  reply_window_ = m.lparam;
  WatchReplyWindow();
  try {
    CheckLogDirectory(opcje_.Katalog1);
    operations_.ConnectFPPCS(opcje_);
    Trace("BAZA OK");
    auto thread = operations_.CreateImportThread(loop_, m.wparam, reply_window_);
    thread->SetBranch(opcje_.IdOddzialu, oddzialy_flag_);
    thread->SetPriorityBelowNormal();
    opcje_.CzasStartu = Now();
    Trace("CZAS SERWERA: " + fmt_settings::DateTimeToStr(opcje_.CzasStartu));
    // Once created, the thread is resumed whatever happens; a start that failed
    // half-way must not import without its lock, so the thread is stopped first
    // and only reports the end of the run.
    std::exception_ptr failure;
    try {
      PrepareRun(*thread, result);
    } catch (...) {
      failure = std::current_exception();
      thread->Terminate();
    }
    StartThread(std::move(thread));
    if (failure) std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    ReportError(e);
  }
  return result;
}

void TZEVAZAVMain::PrepareRun(ImportThreadControl& thread, platform::LResult& result) {
  operations_.CommitPytanieIfActive();
  odmowa_ = false;
  powod_odmowy_.clear();
  try {
    operations_.SaveNextRunTime(opcje_);
    Trace("CZAS SERWERA ZAPISANO DO BAZY DANYCH");
  } catch (const std::exception& e) {
    // The row could not be marked for this run: the thread reports the
    // refusal, and the CRM and the run log learn why.
    odmowa_ = true;
    powod_odmowy_ = e.what();
    ReportError(e);
    thread.Terminate();
  }
  if (operations_.ZalozBlokade(kLockKindImport, opcje_.IdKonfImport, opcje_.IdSesji, opcje_.IdBlokady)) {
    own_lock_ = opcje_.IdBlokady;
  } else {
    // The key of a refusal names another session's lock, never ours to release.
    odmowa_ = true;
    thread.Terminate();
  }
  result = opcje_.IdBlokady;
}

void TZEVAZAVMain::StartThread(std::shared_ptr<ImportThreadControl> thread) {
  thread->HandOver(opcje_, odmowa_, powod_odmowy_);
  thread->NotifyEnded([this, alive = std::weak_ptr<int>(alive_)] {
    if (!alive.expired()) RunEnded();
  });
  run_ended_ = false;
  thread->Resume();
  import_ = thread;
  run_active_ = true;
  Trace("START_");
}

platform::LResult TZEVAZAVMain::WmTerminate(const platform::Message&) {
  Trace("TERMINATE");
  if (!run_active_) return 0;
  if (auto thread = import_.lock()) thread->Terminate();
  return 0;
}

platform::LResult TZEVAZAVMain::WmTerminated(const platform::Message&) {
  Trace("TERMINATED");
  ConfirmRunEnded();
  return 0;
}

void TZEVAZAVMain::ConfirmRunEnded() {
  import_.reset();
  run_active_ = false;
}

platform::LResult TZEVAZAVMain::WmClose(const platform::Message&) {
  Close();
  return 0;
}

void TZEVAZAVMain::Close() {
  // The process ends whatever these steps say; each is tried on its own so
  // that a failed row update does not keep the lock in place.
  if (!odmowa_) {
    // A refused start leaves the row's running mark to whoever holds the configuration.
    try {
      operations_.SaveRunFinished(opcje_);
    } catch (const std::exception& e) {
      TraceCloseFailure("SaveRunFinished", e);
    }
  }
  // The lock this process placed goes even when the start was refused after
  // placing it; otherwise it would stay for good.
  if (own_lock_ > 0) {
    try {
      operations_.UsunBlokade(own_lock_);
    } catch (const std::exception& e) {
      TraceCloseFailure("UsunBlokade", e);
    }
  }
  Trace("CLOSE");
  if (run_active_) return;
  try {
    operations_.CloseTargetConnection();
  } catch (const std::exception& e) {
    TraceCloseFailure("CloseTargetConnection", e);
  }
  closed_ = true;
  reply_watch_.reset();
  // The window goes away once this answer has reached the CRM.
  loop_.Invoke([this] {
    window_.reset();
    loop_.Quit(0);
  });
}

void TZEVAZAVMain::Later(std::function<void()> work) {
  loop_.Invoke([alive = std::weak_ptr<int>(alive_), work = std::move(work)] {
    if (!alive.expired()) work();
  });
}

void TZEVAZAVMain::WatchReplyWindow() {
  if (reply_watch_ && watched_window_ == reply_window_) return;
  reply_watch_.reset();
  watched_window_ = reply_window_;
  try {
    // The news may come while a handler waits for an answer; it is acted on
    // once the loop is back at the top.
    reply_watch_ = platform::WindowWatch::Start(loop_, reply_window_, [this] { Later([this] { ReplyWindowGone(); }); });
  } catch (const std::exception& e) {
    // Without the watch the importer still serves a CRM that closes it.
    platform::LogProblem("control window", std::string("cannot watch the reply window: ") + e.what());
  }
}

void TZEVAZAVMain::ReplyWindowGone() {
  reply_watch_.reset();
  if (closed_ || crm_gone_) return;
  crm_gone_ = true;
  platform::LogProblem("control window", "the CRM's reply window is gone; the importer finishes on its own");
  Trace("REPLY WINDOW GONE");
  if (run_active_ && !run_ended_) {
    if (auto thread = import_.lock()) {
      // RunEnded finishes once the end-of-run handler has saved the run log.
      thread->Terminate();
      return;
    }
  }
  ConfirmRunEnded();
  Close();
}

void TZEVAZAVMain::RunEnded() {
  run_ended_ = true;
  if (!crm_gone_ || closed_ || !run_active_) return;
  ConfirmRunEnded();
  Close();
}

}  // namespace zv
