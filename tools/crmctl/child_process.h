#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zv::crmctl {

// A started program in a process group of its own, so that Ctrl-C on the
// terminal reaches only crmctl, which decides what to tell the program.
class ChildProcess {
 public:
  // Raises std::runtime_error when the program cannot be started.
  ChildProcess(const std::string& path, const std::vector<std::string>& arguments);
  // Stops the program if it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }

  // How the program ended ("0", "3", "signal 9"); nothing while it runs.
  std::optional<std::string> Ended();
  // Waits up to `limit` for the program to end on its own.
  std::optional<std::string> WaitFor(std::chrono::milliseconds limit);
  // Ends the program: SIGTERM, then SIGKILL after a grace period.
  void Stop();

 private:
  pid_t pid_ = -1;
  std::optional<std::string> ended_;
};

}  // namespace zv::crmctl
