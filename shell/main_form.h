#pragma once

#include <exception>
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
  bool closed_ = false;
};

// The error text as the CRM receives it: one line (every line break, CR LF,
// LF or CR, replaced by one space), the first 250 characters.
std::string ErrorTextForCrm(std::string_view message);

}  // namespace zv
