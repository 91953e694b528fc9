/*
 * Writes one "zevazav[pid]: area: what" line to stderr, looping over partial writes, and runs work
 * so that any exception leaving it is logged rather than passed on.
 */
#include "platform/diagnostics.h"

#include <unistd.h>

#include <exception>
#include <string>

namespace zv::platform {

void LogProblem(std::string_view area, std::string_view what) {
  std::string line = "zevazav[" + std::to_string(::getpid()) + "]: ";
  line.append(area).append(": ").append(what).push_back('\n');
  std::string_view rest = line;
  while (!rest.empty()) {
    ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
    // An error or a zero-byte write ends the attempt, so a broken stderr cannot loop forever.
    if (written <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

void RunLogged(std::string_view area, std::string_view what, const std::function<void()>& work) {
  try {
    work();
  } catch (const std::exception& e) {
    LogProblem(area, std::string(what) + " failed: " + e.what());
  } catch (...) {
    LogProblem(area, std::string(what) + " failed");
  }
}

}  // namespace zv::platform
