/*
 * Runs a single-threaded epoll loop that waits on two descriptors: an eventfd used only for
 * wake-ups, and the channel hub's poll descriptor. The wait's timeout comes from the nearest
 * timer. Other threads add work or timers under the Impl mutex and then write to the eventfd, so
 * that a blocked epoll_wait returns. Each pass drains the wake counter, pumps the hub when its
 * descriptor is ready, runs due timers and then runs the queued work. Callbacks run outside the
 * mutex, so they may call Invoke, StartTimer or StopTimer themselves.
 */
#include "platform/event_loop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/diagnostics.h"
#include "platform/error.h"
#include "platform/event_loop_impl.h"

namespace zv::platform {
namespace {

// Watches for readability only, level-triggered, so a descriptor that is not drained keeps ending
// every wait.
void Watch(int epoll_fd, int fd) {
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = fd;
  if (::epoll_ctl(epoll_fd, EPOLL_CTL_ADD, fd, &event) != 0) {
    throw Error(std::string("cannot set up the event loop: ") + std::strerror(errno));
  }
}

}  // namespace

// The descriptors are opened in the initialisers, and ~Impl does not run when the constructor
// throws, so the catch block must close them itself.
EventLoop::Impl::Impl() : epoll_fd(::epoll_create1(EPOLL_CLOEXEC)), wake_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  try {
    if (epoll_fd < 0 || wake_fd < 0) throw Error(std::string("cannot set up the event loop: ") + std::strerror(errno));
    Watch(epoll_fd, wake_fd);
    // hub is declared before the descriptors, so it is already constructed here.
    Watch(epoll_fd, hub.PollFd());
  } catch (...) {
    if (epoll_fd >= 0) ::close(epoll_fd);
    if (wake_fd >= 0) ::close(wake_fd);
    throw;
  }
}

EventLoop::Impl::~Impl() {
  ::close(epoll_fd);
  ::close(wake_fd);
}

// Each write adds 1 to the eventfd counter, and any nonzero count makes it readable, so several
// wakes before a drain cost one read.
void EventLoop::Impl::Wake() {
  std::uint64_t one = 1;
  // A full counter already wakes the loop; nothing to do on failure.
  [[maybe_unused]] ssize_t written = ::write(wake_fd, &one, sizeof(one));
}

// The map is ordered by id, not by due time, so every timer is scanned. For example, due in 2.3 ms
// gives 3, already past gives 0 and no timers gives -1, which waits without limit.
int EventLoop::Impl::MillisecondsToNextTimer() {
  std::lock_guard lock(mutex);
  if (timers.empty()) return -1;
  auto next = timers.begin()->second.due;
  for (const auto& [id, timer] : timers) next = std::min(next, timer.due);
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
  return static_cast<int>(std::clamp<decltype(wait)>(wait, 0, 60'000));
}

// Ids are collected under the lock and run without it. A timer is rescheduled from now, not from
// its old due time: one due 100 ms late with a 50 ms interval ticks once, not three times.
void EventLoop::Impl::RunDueTimers() {
  auto now = Clock::now();
  std::vector<TimerId> due;
  {
    std::lock_guard lock(mutex);
    for (const auto& [id, timer] : timers) {
      if (timer.due <= now) due.push_back(id);
    }
  }
  for (TimerId id : due) {
    std::shared_ptr<std::function<void()>> tick;
    {
      // An earlier tick may have stopped this timer.
      std::lock_guard lock(mutex);
      auto found = timers.find(id);
      if (found == timers.end()) continue;
      found->second.due = now + found->second.interval;
      // The shared_ptr keeps the callable alive while it runs, even if the tick stops its own
      // timer and the map entry is erased.
      tick = found->second.tick;
    }
    RunLogged("event loop", "timer", *tick);
  }
}

// The swap takes the whole queue at once. Work queued by this batch waits for the next pass, which
// the Wake in Invoke makes immediate.
void EventLoop::Impl::RunInvokedWork() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex);
    batch.swap(work);
  }
  for (auto& item : batch) RunLogged("event loop", "invoked work", item);
}

EventLoop::EventLoop() : impl_(new Impl) { ChannelHub::BindToCurrentThread(&impl_->hub); }

EventLoop::~EventLoop() { delete impl_; }

int EventLoop::Run() {
  // The hub is bound again here, on the thread that runs the loop.
  ChannelHub::BindToCurrentThread(&impl_->hub);
  while (!impl_->quit.load()) {
    epoll_event events[4];
    // At most 4 events are taken per wait; others stay ready and are reported on the next pass.
    int ready = ::epoll_wait(impl_->epoll_fd, events, 4, impl_->MillisecondsToNextTimer());
    // On a hard failure, ready is negative, so no event is handled, but timers and work still run;
    // the 10 ms sleep keeps a failing wait from spinning.
    if (ready < 0 && errno != EINTR) {
      LogProblem("event loop", std::string("wait failed: ") + std::strerror(errno));
      ::usleep(10'000);
    }
    for (int i = 0; i < ready; ++i) {
      if (events[i].data.fd == impl_->wake_fd) {
        std::uint64_t count;
        // Reading resets the counter to zero; without it the eventfd stays readable and every wait
        // returns at once.
        [[maybe_unused]] ssize_t drained = ::read(impl_->wake_fd, &count, sizeof(count));
      } else {
        impl_->hub.Pump();
      }
    }
    impl_->RunDueTimers();
    impl_->RunInvokedWork();
  }
  // Clearing the flag lets a later Run loop again.
  impl_->quit.store(false);
  return impl_->quit_code.load();
}

void EventLoop::Quit(int code) {
  impl_->quit_code.store(code);
  impl_->quit.store(true);
  impl_->Wake();
}

void EventLoop::Invoke(std::function<void()> work) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->work.push_back(std::move(work));
  }
  impl_->Wake();
}

EventLoop::TimerId EventLoop::StartTimer(std::chrono::milliseconds interval, std::function<void()> tick) {
  // With a zero interval, a timer would be due again on every pass.
  interval = std::max(interval, std::chrono::milliseconds(1));
  TimerId id;
  {
    std::lock_guard lock(impl_->mutex);
    id = impl_->next_timer++;
    impl_->timers[id] =
        Impl::Timer{interval, Impl::Clock::now() + interval, std::make_shared<std::function<void()>>(std::move(tick))};
  }
  // The loop may be waiting with a timeout computed before this timer existed.
  impl_->Wake();
  return id;
}

// No Wake is needed: a wait timed for a stopped timer simply ends early and finds nothing due. Ids
// only grow, so an old id never names a newer timer.
void EventLoop::StopTimer(TimerId id) {
  std::lock_guard lock(impl_->mutex);
  impl_->timers.erase(id);
}

}  // namespace zv::platform
