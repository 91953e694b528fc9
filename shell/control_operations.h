#pragma once

#include <memory>

#include "platform/control_channel.h"
#include "shell/import_thread_control.h"
#include "shell/opcje.h"

namespace zv::platform {
class EventLoop;
}

namespace zv {

// What the control window asks of the rest of the process while it serves the
// CRM's messages. The window knows the configuration, the databases, the lock
// and the import thread only through this; the process entry hands it the
// real modules (ModuleOperations). Each operation raises zv::Error (or a
// subclass) on failure unless its comment says otherwise.
class ControlOperations {
 public:
  virtual ~ControlOperations() = default;

  // 0x402: reads the KONFIMPORT row of opcje.IdKonfImport into opcje. No row
  // for the key changes nothing.
  virtual void LoadConfiguration(TOpcjeGImp& opcje) = 0;

  // 0x403: opens the source connection from the configuration.
  virtual void ConnectFPPCS(const TOpcjeGImp& opcje) = 0;

  // 0x403: creates the import thread, suspended. start_value is the start
  // message's wParam (kept, not used); reports go to reply_window.
  virtual std::shared_ptr<ImportThreadControl> CreateImportThread(platform::EventLoop& main_loop,
                                                                  platform::WParam start_value,
                                                                  platform::WindowHandle reply_window) = 0;

  // 0x403: commits the transaction of the target-side question query when active.
  virtual void CommitPytanieIfActive() = 0;

  // 0x403: computes and stores the next scheduled run and the start time.
  virtual void SaveNextRunTime(TOpcjeGImp& opcje) = 0;

  // 0x406: clears the running mark and stores the last-run time.
  virtual void SaveRunFinished(const TOpcjeGImp& opcje) = 0;

  // 0x403: places the import lock; the key goes to lock_key. False when
  // refused (a key of 0 or less: another session holds the object) or failed
  // (errors of the procedure do not pass on; a transaction that cannot start
  // does).
  virtual bool ZalozBlokade(int object_kind, int object_key, int session, int& lock_key) = 0;

  // 0x406: releases the import lock; never raises for a missing or dead connection.
  virtual void UsunBlokade(int lock_key) = 0;

  // 0x406: closes the target connection before the process ends.
  virtual void CloseTargetConnection() = 0;
};

}  // namespace zv
