#pragma once

#include <atomic>
#include <memory>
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
  // object must be owned by a shared_ptr: the loop keeps it alive until OnEnd
  // has run, then lets it go (an owner holding only a weak_ptr sees it expire).
  void Resume();

  // The termination request; set by any thread, never cleared.
  void Terminate() noexcept { terminated_.store(true); }
  bool Terminated() const noexcept { return terminated_.load(); }

  // Runs the thread one step below normal priority; call before Resume.
  void SetPriorityBelowNormal() noexcept { below_normal_ = true; }

 protected:
  // The thread body. An exception leaving it is logged to stderr and swallowed.
  virtual void Execute() = 0;
  // The end handler: runs on the main loop's thread after Execute has returned.
  virtual void OnEnd() {}

 private:
  EventLoop& main_loop_;
  std::thread thread_;
  std::atomic<bool> terminated_{false};
  bool below_normal_ = false;
  bool resumed_ = false;
};

}  // namespace zv::platform
