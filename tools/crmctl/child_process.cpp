/*
 * Starts a program with posix_spawn and tracks how it ends. Ended polls waitpid without blocking
 * and caches the outcome, WaitFor polls Ended until a deadline, and Stop escalates from SIGTERM to
 * SIGKILL. The cache is needed because a reaped child can be waited for only once.
 */
#include "tools/crmctl/child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace zv::crmctl {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);
constexpr auto kStopGrace = std::chrono::seconds(3);

std::string StatusText(int status) {
  if (WIFEXITED(status)) return std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

}  // namespace

ChildProcess::ChildProcess(const std::string& path, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  // posix_spawn takes non-const char pointers; the vector ends with the null pointer that argv
  // requires.
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Process group 0 makes the child the leader of a new group, and the empty mask keeps it from
  // inheriting signals blocked in crmctl.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  const int error = posix_spawn(&pid_, path.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) throw std::runtime_error("cannot start " + path + ": " + std::strerror(error));
}

ChildProcess::~ChildProcess() {
  if (!Ended()) Stop();
}

std::optional<std::string> ChildProcess::Ended() {
  if (ended_) return ended_;
  int status = 0;
  // With WNOHANG the call returns 0 while the child runs, leaving ended_ empty.
  const pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_)
    ended_ = StatusText(status);
  else if (r < 0)
    ended_ = "unknown";  // no longer our child: nothing left to wait for
  return ended_;
}

std::optional<std::string> ChildProcess::WaitFor(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!Ended() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(kPollInterval);
  return ended_;
}

void ChildProcess::Stop() {
  if (Ended()) return;
  kill(pid_, SIGTERM);
  // A child still running after the grace period is killed, then reaped with a blocking wait.
  if (WaitFor(kStopGrace)) return;
  kill(pid_, SIGKILL);
  int status = 0;
  if (waitpid(pid_, &status, 0) == pid_) ended_ = StatusText(status);
}

}  // namespace zv::crmctl
