#include "platform/system.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace zv::platform {

std::uint32_t TickCount() {
  auto since_boot = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_boot).count());
}

std::string ProgramPath() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

std::string WorkingDirectory() {
  std::error_code error;
  return std::filesystem::current_path(error).string();
}

bool RunHidden(std::string_view command) {
  // Everything the children need is prepared here: between fork and exec only
  // async-signal-safe calls are allowed.
  std::string text(command);
  const char* argv[] = {"sh", "-c", text.c_str(), nullptr};
  int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) return false;
  // The intermediate child exits at once and is reaped here; the command runs
  // in a grandchild that init adopts, in its own session, so nothing waits for
  // it and no zombie stays behind.
  pid_t child = ::fork();
  if (child < 0) {
    ::close(null_fd);
    return false;
  }
  if (child == 0) {
    ::setsid();
    // A blocked signal stays blocked across exec: the command gets a clean mask.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    pid_t grandchild = ::fork();
    if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
    ::dup2(null_fd, STDIN_FILENO);
    ::dup2(null_fd, STDOUT_FILENO);
    ::dup2(null_fd, STDERR_FILENO);
    // Our sockets must not live on in a long-running command.
    ::syscall(SYS_close_range, 3U, ~0U, 0U);
    ::execv("/bin/sh", const_cast<char* const*>(argv));
    ::_exit(127);
  }
  ::close(null_fd);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return errno == ECHILD;  // SIGCHLD ignored: the child was reaped already
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void SleepMs(unsigned milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

}  // namespace zv::platform
