#pragma once

#include "shell/control_operations.h"

namespace zv {

// The control window's operations on the process's real modules: the import
// configuration and the lock through the target module (DM()), the source
// connection through the source module (DMImportFPPCS()), and the import
// thread on both. The modules are looked up at each call, since the entry
// creates them after the window; an operation before they exist raises.
class ModuleOperations final : public ControlOperations {
 public:
  void LoadConfiguration(TOpcjeGImp& opcje) override;
  void ConnectFPPCS(const TOpcjeGImp& opcje) override;
  std::shared_ptr<ImportThreadControl> CreateImportThread(platform::EventLoop& main_loop, platform::WParam start_value,
                                                          platform::WindowHandle reply_window) override;
  void CommitPytanieIfActive() override;
  void SaveNextRunTime(TOpcjeGImp& opcje) override;
  void SaveRunFinished(const TOpcjeGImp& opcje) override;
  bool ZalozBlokade(int object_kind, int object_key, int session, int& lock_key) override;
  // Nothing to release without a target module.
  void UsunBlokade(int lock_key) override;
  // Nothing to close without a target module.
  void CloseTargetConnection() override;
};

}  // namespace zv
