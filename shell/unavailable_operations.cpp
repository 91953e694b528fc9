// The operations of the other layers as this build offers them: not at all.
// Each one that would touch a database or start a run raises a clear error, so
// the control protocol can be exercised end to end before those layers exist.
#include <string>

#include "platform/error.h"
#include "shell/control_operations.h"
#include "shell/import_thread_control.h"

namespace zv {
namespace {

[[noreturn]] void Unavailable(const std::string& operation) {
  throw Error(operation + ": not available in this build");
}

}  // namespace

void LoadConfiguration(TOpcjeGImp&) { Unavailable("LoadConfiguration (target database)"); }

void ConnectFPPCS(const TOpcjeGImp&) { Unavailable("ConnectFPPCS (source database)"); }

void CommitPytanieIfActive() { Unavailable("CommitPytanieIfActive (target database)"); }

void SaveNextRunTime(TOpcjeGImp&) { Unavailable("SaveNextRunTime (target database)"); }

void SaveRunFinished(const TOpcjeGImp&) { Unavailable("SaveRunFinished (target database)"); }

// Without a target database the lock's transaction cannot start.
bool ZalozBlokade(int, int, int, int&) { Unavailable("ZalozBlokade (target database)"); }

// Never raises: there is no lock to release.
void UsunBlokade(int) {}

// There is no connection to close.
void CloseTargetConnection() {}

std::shared_ptr<ImportThreadControl> CreateImportThread(platform::EventLoop&, platform::WParam,
                                                        platform::WindowHandle) {
  Unavailable("CreateImportThread (import engine)");
}

}  // namespace zv
