#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

// The main thread's loop: control messages to its windows, timers, and work
// handed over from other threads. The loop belongs to the thread that creates
// it, which also runs it; windows of the loop are created and destroyed there.
// Invoke, Quit, StartTimer and StopTimer may be called from any thread.
// Exceptions leaving invoked work or a timer tick are logged to stderr.
namespace zv::platform {

class EventLoop {
 public:
  using TimerId = std::uint64_t;

  EventLoop();
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Runs on the calling thread until Quit; returns the code given to Quit. A
  // Quit before Run makes the next Run return at once.
  int Run();
  void Quit(int code = 0);

  // Runs `work` on the loop's thread; callable from any thread.
  void Invoke(std::function<void()> work);

  // Ticks every interval (at least 1 ms) on the loop's thread until stopped.
  TimerId StartTimer(std::chrono::milliseconds interval, std::function<void()> tick);
  void StopTimer(TimerId id);

 private:
  struct Impl;
  Impl* impl_;
  friend class Window;
  friend class WindowWatch;
};

}  // namespace zv::platform
