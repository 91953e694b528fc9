#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/control_channel.h"
#include "platform/event_loop.h"
#include "shell/control_operations.h"
#include "shell/import_thread_control.h"
#include "shell/opcje.h"
#include "target/target_path.h"

namespace zv {

// The control window: the importer's end of the conversation with the CRM. It
// loads the configuration, starts the import thread, relays the request to stop
// and closes the process. Hidden in normal use; in debug mode ("Debug.txt" in
// the working directory) it keeps a trace of the messages it handled.
//
// From the start message on it watches the CRM's reply window. When that
// window goes away (the CRM closed it, or its process ended however it ended)
// nobody is left to confirm the end of the run or to close the importer, so
// the window does it itself: it asks a running import to stop, and once the
// end-of-run handler has run it does what 0x405 and 0x406 do.
class TZEVAZAVMain {
 public:
  // Reads the command line and the working directory; the caption is the
  // program's full path, "#" and the -ID value. Everything the messages ask
  // of the rest of the process goes through `operations`, which outlives the
  // window.
  TZEVAZAVMain(platform::EventLoop& loop, ControlOperations& operations);
  virtual ~TZEVAZAVMain();
  TZEVAZAVMain(const TZEVAZAVMain&) = delete;
  TZEVAZAVMain& operator=(const TZEVAZAVMain&) = delete;

  platform::WindowHandle Handle() const;
  const std::string& Caption() const { return caption_; }
  // The target database's path pieces, stored for the target module.
  const zv::TargetPath& TargetPath() const { return target_path_; }

  // There is no screen: showing only records that the window would be visible.
  void Show() { visible_ = true; }
  bool Visible() const { return visible_; }

  bool DebugMode() const { return debug_; }
  // The trace of the text box, one entry per line; empty unless in debug mode.
  const std::vector<std::string>& Memo() const { return memo_; }

  // The state the messages change, as the window holds it.
  const TOpcjeGImp& Opcje() const { return opcje_; }
  const std::string& IniFile() const { return ini_file_; }
  bool IniFlag() const { return ini_flag_; }
  bool OddzialyFlag() const { return oddzialy_flag_; }
  bool Odmowa() const { return odmowa_; }
  platform::WindowHandle ReplyWindow() const { return reply_window_; }
  bool IdleTimerRunning() const { return idle_timer_.has_value(); }
  // From a start that created the import thread until the CRM confirms its end.
  bool RunActive() const { return run_active_; }
  bool Closed() const { return closed_; }
  // The reply window went away and the window finishes on its own.
  bool CrmGone() const { return crm_gone_; }

 protected:
  virtual platform::LResult WmIniFile(const platform::Message& m);
  virtual platform::LResult WmConfigure(const platform::Message& m);
  virtual platform::LResult WmStart(const platform::Message& m);
  virtual platform::LResult WmTerminate(const platform::Message& m);
  virtual platform::LResult WmTerminated(const platform::Message& m);
  virtual platform::LResult WmClose(const platform::Message& m);
  virtual platform::LResult WmBranches(const platform::Message& m);

 private:
  void Trace(std::string line);
  // A failure the close goes on after: traced, and on stderr even without
  // debug mode, since the CRM hears nothing of it.
  void TraceCloseFailure(std::string_view step, const std::exception& e);
  void StopIdleTimer();
  // Sends an error's message to the reply window, cleaned for the CRM; the
  // statement that failed, if any, goes into the debug trace only.
  void ReportError(const std::exception& error);
  // Steps of the start between the thread's creation and its resumption.
  void PrepareRun(ImportThreadControl& thread, platform::LResult& result);
  void StartThread(std::shared_ptr<ImportThreadControl> thread);
  // What 0x405 and 0x406 do, without their trace lines of the message.
  void ConfirmRunEnded();
  void Close();

  void WatchReplyWindow();
  void ReplyWindowGone();
  // After the run's end-of-run handler.
  void RunEnded();
  // Runs `work` on the loop later, unless this window is gone by then.
  void Later(std::function<void()> work);

  platform::EventLoop& loop_;
  ControlOperations& operations_;
  std::unique_ptr<platform::Window> window_;
  std::string caption_;
  zv::TargetPath target_path_;
  bool debug_ = false;
  bool visible_ = false;
  std::vector<std::string> memo_;
  std::optional<platform::EventLoop::TimerId> idle_timer_;

  TOpcjeGImp opcje_;
  std::string ini_file_;
  bool ini_flag_ = false;
  bool oddzialy_flag_ = false;
  bool odmowa_ = false;
  // Why the start was refused, for the run log; empty when there is nothing to tell.
  std::string powod_odmowy_;
  // Key of the import lock this process placed; 0 while it placed none.
  int own_lock_ = 0;
  platform::WindowHandle reply_window_ = 0;
  // The run's thread is owned by the main loop once resumed; the window only
  // watches it, so that a stop request after the thread is gone acts on nothing.
  std::weak_ptr<ImportThreadControl> import_;
  bool run_active_ = false;
  // The end-of-run handler of the current run has run.
  bool run_ended_ = false;
  bool closed_ = false;
  std::unique_ptr<platform::WindowWatch> reply_watch_;
  platform::WindowHandle watched_window_ = 0;
  bool crm_gone_ = false;
  // Work handed to the loop, and the run's end notice, check this first.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The error text as the CRM receives it: one line (every line break, CR LF,
// LF or CR, replaced by one space), the first 250 characters.
std::string ErrorTextForCrm(std::string_view message);

}  // namespace zv
