/*
 * Holds the state behind EventLoop. The descriptors and quit flags are touched without the lock,
 * while the work queue and timer map are shared with other threads under the mutex.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/channel_hub.h"
#include "platform/event_loop.h"

namespace zv::platform {

struct EventLoop::Impl {
  using Clock = std::chrono::steady_clock;
  struct Timer {
    std::chrono::milliseconds interval;
    Clock::time_point due;
    std::shared_ptr<std::function<void()>> tick;
  };

  Impl();
  ~Impl();

  void Wake();
  int MillisecondsToNextTimer();
  void RunDueTimers();
  void RunInvokedWork();

  // Declared first, so the hub is constructed before Impl() watches its poll descriptor.
  ChannelHub hub;
  int epoll_fd = -1;
  int wake_fd = -1;
  std::atomic<bool> quit{false};
  std::atomic<int> quit_code{0};

  std::mutex mutex;  // guards what other threads may touch: work and timers
  std::deque<std::function<void()>> work;
  std::map<TimerId, Timer> timers;
  // Starts at 1 and only grows.
  TimerId next_timer = 1;
};

}  // namespace zv::platform
