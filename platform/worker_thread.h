#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

// A worker thread in the manner the import run needs: created suspended,
// resumed once, asked to stop by a flag it polls, run one priority step below
// normal when asked, and followed by an end handler on the main loop's thread.
namespace zv::platform {

class EventLoop;

class WorkerThread : public std::enable_shared_from_this<WorkerThread> {
 public:
  explicit WorkerThread(EventLoop& main_loop);
  virtual ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Starts Execute on its own thread; only the first call does anything. The
  // object must be owned by a shared_ptr (std::bad_weak_ptr otherwise): the
  // thread and then the loop keep it alive until OnEnd has run, then let it go
  // (an owner holding only a weak_ptr sees it expire). Callable from any thread.
  void Resume();

  // The termination request; set by any thread, never cleared.
  void Terminate() noexcept { terminated_.store(true); }
  bool Terminated() const noexcept { return terminated_.load(); }

  // Runs the thread one step below normal priority; call before Resume.
  void SetPriorityBelowNormal() noexcept { below_normal_ = true; }

 protected:
  // The thread body. An exception leaving it is logged to stderr and swallowed.
  // It runs even when termination was requested before Resume.
  virtual void Execute() = 0;
  // The end handler: runs on the main loop's thread (handed over with
  // EventLoop::Invoke) after Execute has returned; exceptions are logged.
  virtual void OnEnd() {}

 private:
  void Body();
  void End();

  EventLoop& main_loop_;
  std::mutex thread_mutex_;  // Resume may race with End joining the thread
  std::thread thread_;
  std::atomic<bool> terminated_{false};
  bool below_normal_ = false;
  bool resumed_ = false;
};

}  // namespace zv::platform
