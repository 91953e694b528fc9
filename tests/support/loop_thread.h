#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/event_loop.h"

namespace zv::test {

// An event loop on a thread of its own, for windows living in the test process.
class LoopThread {
 public:
  LoopThread();
  ~LoopThread();
  LoopThread(const LoopThread&) = delete;
  LoopThread& operator=(const LoopThread&) = delete;

  // Runs `work` on the loop's thread and waits for it; once the loop has
  // ended, on the calling thread.
  void Run(const std::function<void()>& work);
  platform::EventLoop& Loop() { return *loop_; }
  // Waits for the loop to end by itself (a Quit from one of its windows).
  std::optional<int> WaitEnded(std::chrono::milliseconds limit);

 private:
  std::unique_ptr<platform::EventLoop> loop_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ended_cv_;
  std::optional<int> ended_;
  bool finished_ = false;
};

}  // namespace zv::test
