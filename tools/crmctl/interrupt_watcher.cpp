/*
 * Turns SIGINT and SIGTERM into calls on the event loop. The signal handler writes one byte to a
 * pipe, and a watcher thread reads it, marks the interrupt as requested and queues the callback
 * with loop_.Invoke. The destructor restores the default handlers and writes a quit byte that ends
 * the thread.
 */
#include "tools/crmctl/interrupt_watcher.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "platform/event_loop.h"

namespace zv::crmctl {
namespace {

constexpr char kSignalByte = 's';
constexpr char kQuitByte = 'q';

volatile sig_atomic_t g_write_fd = -1;

void OnSignal(int) {
  // write may change errno, which the interrupted code could still be reading.
  const int saved_errno = errno;
  const int fd = g_write_fd;
  if (fd >= 0) {
    [[maybe_unused]] const auto written = write(fd, &kSignalByte, 1);
  }
  errno = saved_errno;
}

void SetHandler(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

InterruptWatcher::InterruptWatcher(platform::EventLoop& loop, std::function<void()> on_interrupt)
    : loop_(loop), on_interrupt_(std::move(on_interrupt)) {
  if (pipe2(pipe_, O_CLOEXEC) != 0) throw std::runtime_error("cannot create the interrupt pipe");
  // The write end is published and the thread started before the handler is installed, so a signal
  // never finds the pipe missing.
  g_write_fd = pipe_[1];
  watcher_ = std::thread([this] { Watch(); });
  SetHandler(OnSignal);
}

InterruptWatcher::~InterruptWatcher() {
  // The default handler goes back first and the descriptor is cleared, so no signal writes to the
  // pipe while it is being closed.
  SetHandler(SIG_DFL);
  g_write_fd = -1;
  [[maybe_unused]] const auto written = write(pipe_[1], &kQuitByte, 1);
  watcher_.join();
  close(pipe_[0]);
  close(pipe_[1]);
}

void InterruptWatcher::Watch() {
  for (;;) {
    char byte = 0;
    const auto got = read(pipe_[0], &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || byte == kQuitByte) return;
    // The flag is set before the callback is queued, so Requested() already reads true when the
    // callback runs.
    requested_.store(true);
    loop_.Invoke(on_interrupt_);
  }
}

}  // namespace zv::crmctl
