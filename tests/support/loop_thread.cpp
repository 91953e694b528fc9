#include "tests/support/loop_thread.h"

#include <exception>
#include <future>
#include <memory>

namespace zv::test {

LoopThread::LoopThread() {
  std::promise<void> ready;
  thread_ = std::thread([this, &ready] {
    loop_ = std::make_unique<platform::EventLoop>();
    ready.set_value();
    const int code = loop_->Run();
    std::unique_lock lock(mutex_);
    ended_ = code;
    ended_cv_.notify_all();
    // The loop belongs to this thread: it goes when its owner is done with the
    // objects that refer to it.
    ended_cv_.wait(lock, [this] { return finished_; });
    loop_.reset();
  });
  ready.get_future().wait();
}

LoopThread::~LoopThread() {
  std::unique_lock lock(mutex_);
  if (!ended_) loop_->Invoke([this] { loop_->Quit(0); });
  finished_ = true;
  ended_cv_.notify_all();
  lock.unlock();
  thread_.join();
}

void LoopThread::Run(const std::function<void()>& work) {
  {
    std::lock_guard lock(mutex_);
    // A loop that has ended runs nothing more: the work is safe on this thread.
    if (ended_) {
      work();
      return;
    }
  }
  // The loop may end (a window's Quit) after the work was queued and before it
  // ran; then the work runs here instead of waiting for a loop that is gone.
  struct State {
    bool claimed = false;
    bool done = false;
    std::exception_ptr error;
  };
  auto state = std::make_shared<State>();
  loop_->Invoke([this, state, &work] {
    {
      std::lock_guard lock(mutex_);
      if (state->claimed) return;
      state->claimed = true;
    }
    try {
      work();
    } catch (...) {
      state->error = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    state->done = true;
    ended_cv_.notify_all();
  });
  std::unique_lock lock(mutex_);
  ended_cv_.wait(lock, [&] { return state->done || (ended_ && !state->claimed); });
  if (!state->done) {
    state->claimed = true;
    lock.unlock();
    work();
    return;
  }
  if (state->error) std::rethrow_exception(state->error);
}

std::optional<int> LoopThread::WaitEnded(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  ended_cv_.wait_for(lock, limit, [this] { return ended_.has_value(); });
  return ended_;
}

}  // namespace zv::test
