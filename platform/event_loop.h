#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

// The main thread's loop: control messages to its windows, timers, and work
// handed over from other threads.
namespace zv::platform {

class EventLoop {
 public:
  using TimerId = std::uint64_t;

  EventLoop();
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Runs on the calling thread until Quit; returns the code given to Quit.
  int Run();
  void Quit(int code = 0);

  // Runs `work` on the loop's thread; callable from any thread.
  void Invoke(std::function<void()> work);

  TimerId StartTimer(std::chrono::milliseconds interval, std::function<void()> tick);
  void StopTimer(TimerId id);

 private:
  struct Impl;
  Impl* impl_;
  friend class Window;
};

}  // namespace zv::platform
