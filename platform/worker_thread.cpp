#include "platform/worker_thread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include "platform/diagnostics.h"
#include "platform/event_loop.h"

namespace zv::platform {
namespace {

// One nice step up for the calling thread only; not being allowed to is no reason to fail.
void LowerThisThreadsPriority() {
  auto tid = static_cast<id_t>(::gettid());
  errno = 0;
  int nice = ::getpriority(PRIO_PROCESS, tid);
  if (errno != 0) return;
  ::setpriority(PRIO_PROCESS, tid, nice + 1);
}

}  // namespace

WorkerThread::WorkerThread(EventLoop& main_loop) : main_loop_(main_loop) {}

WorkerThread::~WorkerThread() {
  std::lock_guard lock(thread_mutex_);
  if (!thread_.joinable()) return;
  // Only the end handler's hand-over can hold the last reference, so the
  // thread has left its body; on the thread itself it can only be let go.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void WorkerThread::Resume() {
  std::lock_guard lock(thread_mutex_);
  if (resumed_) return;
  auto self = shared_from_this();
  resumed_ = true;
  thread_ = std::thread([self]() mutable {
    self->Body();
    // The loop now holds the last reference the thread had.
    EventLoop& loop = self->main_loop_;
    loop.Invoke([self = std::move(self)] { self->End(); });
  });
}

void WorkerThread::Body() {
  if (below_normal_) LowerThisThreadsPriority();
  RunLogged("worker thread", "Execute", [this] { Execute(); });
}

void WorkerThread::End() {
  RunLogged("worker thread", "OnEnd", [this] { OnEnd(); });
  std::lock_guard lock(thread_mutex_);
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

}  // namespace zv::platform
