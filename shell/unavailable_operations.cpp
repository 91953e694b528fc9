// The import run as this build offers it: not at all. Starting one raises a
// clear error, so the control protocol works end to end before the engine does.
#include <string>

#include "platform/error.h"
#include "shell/import_thread_control.h"

namespace zv {
namespace {

[[noreturn]] void Unavailable(const std::string& operation) {
  throw Error(operation + ": not available in this build");
}

}  // namespace

std::shared_ptr<ImportThreadControl> CreateImportThread(platform::EventLoop&, platform::WParam,
                                                        platform::WindowHandle) {
  Unavailable("CreateImportThread (import engine)");
}

}  // namespace zv
