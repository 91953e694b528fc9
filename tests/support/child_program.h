#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zv::test {

// A program run as a child process with its own working directory, stdin from
// /dev/null, stdout and stderr going to files of their own in `output_dir`,
// and this process's environment with `environment` set on top. Stopped
// (SIGKILL) at the end when it still runs.
class ChildProgram {
 public:
  ChildProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& working_dir, const std::filesystem::path& output_dir,
               const std::map<std::string, std::string>& environment = {});
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  // The exit code once the program has ended (-1 for a signal); nothing on timeout.
  std::optional<int> WaitExit(std::chrono::milliseconds limit);
  bool Running();
  // Sends a signal while the program runs (never to a process that has been reaped).
  void Signal(int signal_number);
  std::string Stdout() const;
  std::string Stderr() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
  std::filesystem::path stdout_path_, stderr_path_;
};

}  // namespace zv::test
