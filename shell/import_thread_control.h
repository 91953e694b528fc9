#pragma once

#include <memory>

#include "platform/control_channel.h"
#include "shell/opcje.h"

namespace zv::platform {
class EventLoop;
}

namespace zv {

class TDM;
class TDMImportFPPCS;

// The import thread as the control window drives it: created suspended,
// configured, possibly asked to terminate, handed its configuration and resumed.
class ImportThreadControl {
 public:
  virtual ~ImportThreadControl() = default;

  virtual void SetBranch(int nr_oddzialu, bool flaga_oddzialow) = 0;
  virtual void SetPriorityBelowNormal() = 0;
  virtual void Terminate() = 0;
  // The thread's own copy of the configuration and the refusal flag.
  virtual void HandOver(const TOpcjeGImp& opcje, bool odmowa) = 0;
  // Starts the run. From here the main loop keeps the thread alive until its
  // end-of-run handler has run; then it is freed.
  virtual void Resume() = 0;
};

// Creates the import thread, suspended. start_value is the start message's
// wParam (kept, not used); reports go to reply_window.
std::shared_ptr<ImportThreadControl> CreateImportThread(platform::EventLoop& main_loop,
                                                        platform::WParam start_value,
                                                        platform::WindowHandle reply_window, TDM& crm,
                                                        TDMImportFPPCS& source);

}  // namespace zv
