#include "platform/diagnostics.h"

#include <unistd.h>

#include <string>

namespace zv::platform {

void LogProblem(std::string_view area, std::string_view what) {
  std::string line = "zevazav[" + std::to_string(::getpid()) + "]: ";
  line.append(area).append(": ").append(what).push_back('\n');
  std::string_view rest = line;
  while (!rest.empty()) {
    ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (written <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace zv::platform
