/*
 * Checks that EventLoop runs work posted with Invoke, from any thread, on the thread inside Run,
 * in posting order. Run returns the code given to Quit. Timers started with StartTimer tick on the
 * loop until StopTimer, and a timer started from another thread must wake a waiting loop.
 */
#include "platform/event_loop.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace zv::platform {
namespace {

TEST(EventLoopTest, WorkInvokedFromAnotherThreadRunsOnTheLoopThread) {
  EventLoop loop;
  std::thread::id ran_on;
  std::thread other([&] {
    loop.Invoke([&] {
      ran_on = std::this_thread::get_id();
      loop.Quit(7);
    });
  });
  // Run blocks until the invoked work calls Quit, then returns its code.
  EXPECT_EQ(loop.Run(), 7);
  other.join();
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(EventLoopTest, InvokedWorkRunsInOrderAndAFailureStopsNothing) {
  EventLoop loop;
  std::vector<int> order;
  loop.Invoke([&] { order.push_back(1); });
  // The loop swallows the thrown exception, and the items after it still run.
  loop.Invoke([] { throw std::runtime_error("work failed"); });
  loop.Invoke([&] { order.push_back(2); });
  loop.Invoke([&] { loop.Quit(); });
  // Quit without a code makes Run return 0.
  EXPECT_EQ(loop.Run(), 0);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(EventLoopTest, QuitBeforeRunEndsTheNextRunAtOnceAndOnlyThatOne) {
  EventLoop loop;
  loop.Quit(4);
  // This Run consumes the pending Quit, so the next Run waits for new work.
  EXPECT_EQ(loop.Run(), 4);
  bool ran = false;
  loop.Invoke([&] {
    ran = true;
    loop.Quit(5);
  });
  EXPECT_EQ(loop.Run(), 5);
  EXPECT_TRUE(ran);
}

TEST(EventLoopTest, TimerTicksUntilStopped) {
  EventLoop loop;
  int ticks = 0;
  // Declared before StartTimer so the tick lambda can capture it by reference. Ticks run only
  // inside Run, after the id has been assigned.
  EventLoop::TimerId timer = 0;
  timer = loop.StartTimer(std::chrono::milliseconds(5), [&] {
    if (++ticks == 3) {
      loop.StopTimer(timer);
      // Give a stopped timer a chance to tick again before the loop ends.
      loop.StartTimer(std::chrono::milliseconds(30), [&] { loop.Quit(); });
    }
  });
  loop.Run();
  // A fourth tick would mean StopTimer left the timer running.
  EXPECT_EQ(ticks, 3);
}

TEST(EventLoopTest, TimerStartedFromAnotherThreadWakesTheLoop) {
  EventLoop loop;
  std::atomic<bool> ticked = false;
  std::thread other([&] {
    loop.StartTimer(std::chrono::milliseconds(1), [&] {
      ticked = true;
      loop.Quit();
    });
  });
  loop.Run();
  other.join();
  EXPECT_TRUE(ticked);
}

}  // namespace
}  // namespace zv::platform
