#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace zv::platform {
class EventLoop;
}

namespace zv::crmctl {

// Ctrl-C (SIGINT) and SIGTERM as work on the main loop. The signal handler only
// writes one byte into a pipe; a watcher thread reads it, raises the flag and
// hands `on_interrupt` to the loop. One watcher at a time per process.
class InterruptWatcher {
 public:
  InterruptWatcher(platform::EventLoop& loop, std::function<void()> on_interrupt);
  // Restores the default handlers and stops the watcher thread.
  ~InterruptWatcher();
  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

  // Set from the first signal on; readable from any thread.
  bool Requested() const { return requested_.load(); }

 private:
  void Watch();

  platform::EventLoop& loop_;
  std::function<void()> on_interrupt_;
  std::atomic<bool> requested_{false};
  int pipe_[2] = {-1, -1};
  std::thread watcher_;
};

}  // namespace zv::crmctl
