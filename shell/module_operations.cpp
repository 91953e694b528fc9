/*
 * Adapts the ControlOperations interface to the process's modules: each override forwards either
 * to a free function or to the target module DM() or the source module DMImportFPPCS(), fetched
 * anew on every call. Only the lock release and the target close ask DMExists() first; the rest
 * reach the modules unguarded.
 */
#include "shell/module_operations.h"

#include "engine/th_import.h"
#include "shell/configuration.h"
#include "source/dm_import_fppcs.h"
#include "target/data_module.h"

namespace zv {

void ModuleOperations::LoadConfiguration(TOpcjeGImp& opcje) { zv::LoadConfiguration(opcje); }

void ModuleOperations::ConnectFPPCS(const TOpcjeGImp& opcje) { DMImportFPPCS().ConnectFPPCS(opcje); }

std::shared_ptr<ImportThreadControl> ModuleOperations::CreateImportThread(platform::EventLoop& main_loop,
                                                                          platform::WParam start_value,
                                                                          platform::WindowHandle reply_window) {
  // The import thread gets both modules as they are at the moment it is created.
  return zv::CreateImportThread(main_loop, start_value, reply_window, DM(), DMImportFPPCS());
}

void ModuleOperations::CommitPytanieIfActive() { zv::CommitPytanieIfActive(); }

void ModuleOperations::SaveNextRunTime(TOpcjeGImp& opcje) { zv::SaveNextRunTime(opcje); }

void ModuleOperations::SaveRunFinished(const TOpcjeGImp& opcje) { zv::SaveRunFinished(opcje); }

bool ModuleOperations::ZalozBlokade(int object_kind, int object_key, int session, int& lock_key) {
  return DM().ZalozBlokade(object_kind, object_key, session, lock_key);
}

void ModuleOperations::UsunBlokade(int lock_key) {
  if (DMExists()) DM().UsunBlokade(lock_key);
}

void ModuleOperations::CloseTargetConnection() {
  if (DMExists()) DM().CloseBazaDanych();
}

}  // namespace zv
