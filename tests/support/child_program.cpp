/*
 * Starts a program with posix_spawn in a given working directory. Its stdin comes from /dev/null,
 * and its stdout and stderr go to uniquely named files in output_dir. It gets this process's
 * environment with the given names overridden. Running reaps the child with a non-blocking waitpid
 * and caches its code in exit_code_, which WaitExit and Signal rely on. The destructor kills a
 * child still running with SIGKILL and reaps it. Stdout and Stderr read the files back at any
 * time, even while the child runs.
 */
#include "tests/support/child_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string_view>

#include "tests/support/files.h"
#include "tests/support/unique_id.h"
#include "tests/support/wait_until.h"

extern char** environ;

namespace zv::test {
namespace {

std::vector<std::string> ChildEnvironment(const std::map<std::string, std::string>& settings) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // Inherited entries whose name is overridden are dropped, so each name appears once, with the
    // overriding value added below.
    if (!settings.contains(std::string(text.substr(0, text.find('='))))) environment.emplace_back(text);
  }
  for (const auto& [name, value] : settings) environment.push_back(name + "=" + value);
  return environment;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  // The pointers point into `texts`, so those strings must outlive their use by posix_spawn. The
  // final nullptr ends the list as argv and envp require.
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ChildProgram::ChildProgram(const std::string& program, const std::vector<std::string>& arguments,
                           const std::filesystem::path& working_dir, const std::filesystem::path& output_dir,
                           const std::map<std::string, std::string>& environment)
    : stdout_path_(output_dir / ("stdout-" + UniqueId("p"))), stderr_path_(output_dir / ("stderr-" + UniqueId("p"))) {
  // argv[0] is the program path as given.
  std::vector<std::string> argument_texts{program};
  argument_texts.insert(argument_texts.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environment_texts = ChildEnvironment(environment);
  auto argv = Pointers(argument_texts);
  auto envp = Pointers(environment_texts);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdout_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
  // posix_spawn, unlike posix_spawnp, does not search PATH, so `program` must be a path.
  const int error = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));
}

ChildProgram::~ChildProgram() {
  if (Running()) {
    kill(pid_, SIGKILL);
    WaitExit(std::chrono::seconds(10));
  }
}

std::optional<int> ChildProgram::WaitExit(std::chrono::milliseconds limit) {
  WaitUntil([this] { return !Running(); }, limit);
  return exit_code_;
}

bool ChildProgram::Running() {
  if (exit_code_) return false;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child runs. The cached code keeps waitpid from being
  // called again for a child already reaped.
  if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
  // A child ended by a signal gives -1, apart from the exit codes 0 to 255.
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return false;
}

void ChildProgram::Signal(int signal_number) {
  // Sends nothing once the child has been reaped.
  if (Running()) kill(pid_, signal_number);
}

std::string ChildProgram::Stdout() const { return ReadFile(stdout_path_); }

std::string ChildProgram::Stderr() const { return ReadFile(stderr_path_); }

}  // namespace zv::test
