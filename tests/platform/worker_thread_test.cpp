/*
 * Checks WorkerThread's life. A worker is created suspended, runs Execute once on its own thread
 * after Resume, then runs OnEnd on the thread of the EventLoop it was given. Termination is a flag
 * the body polls with Terminated. An exception in the body is written to stderr without skipping
 * OnEnd. The running thread keeps the object alive until the loop lets it go. TestWorker records
 * what happened and quits the loop from OnEnd, so each test's Run returns once the worker has
 * ended.
 */
#include "platform/worker_thread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "platform/event_loop.h"

namespace zv::platform {
namespace {

// A worker whose body and end are given by the test; the end quits the loop.
class TestWorker : public WorkerThread {
 public:
  TestWorker(EventLoop& loop, std::function<void(TestWorker&)> body)
      : WorkerThread(loop), loop_(loop), body_(std::move(body)) {}

  // Atomic because Execute writes it on the worker thread while the test thread may read it before
  // Run.
  std::atomic<int> executed{0};
  // Written on the worker thread and read in OnEnd on the loop thread.
  std::atomic<bool> body_done{false};
  bool ended_after_body = false;
  int ends = 0;
  std::thread::id ended_on;
  std::thread::id executed_on;

 protected:
  void Execute() override {
    executed_on = std::this_thread::get_id();
    ++executed;
    body_(*this);
    body_done = true;
  }
  void OnEnd() override {
    ++ends;
    ended_on = std::this_thread::get_id();
    ended_after_body = body_done;
    loop_.Quit();
  }

 private:
  EventLoop& loop_;
  std::function<void(TestWorker&)> body_;
};

TEST(WorkerThreadTest, RunsOnlyAfterResumeAndEndsOnTheLoopThread) {
  EventLoop loop;
  auto worker = std::make_shared<TestWorker>(loop, [](TestWorker&) {});
  // The pause gives a wrongly started thread time to run the body.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(worker->executed, 0) << "created suspended";
  worker->Resume();
  // A second Resume must not run the body again.
  worker->Resume();
  loop.Run();
  EXPECT_EQ(worker->executed, 1);
  EXPECT_EQ(worker->ends, 1);
  EXPECT_TRUE(worker->ended_after_body);
  EXPECT_NE(worker->executed_on, std::this_thread::get_id());
  EXPECT_EQ(worker->ended_on, std::this_thread::get_id());
}

TEST(WorkerThreadTest, TerminationRequestReachesTheBody) {
  EventLoop loop;
  auto worker = std::make_shared<TestWorker>(loop, [](TestWorker& self) {
    while (!self.Terminated()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  worker->Resume();
  // Posted to the loop, so the request is made from the loop thread once Run starts.
  loop.Invoke([&] { worker->Terminate(); });
  loop.Run();
  EXPECT_TRUE(worker->Terminated());
  EXPECT_TRUE(worker->ended_after_body);
}

TEST(WorkerThreadTest, TerminatedBeforeResumeStillRunsItsBodyAndEnd) {
  EventLoop loop;
  bool saw_request = false;
  auto worker = std::make_shared<TestWorker>(loop, [&](TestWorker& self) { saw_request = self.Terminated(); });
  // A request made before Resume is already visible to the body on its first check.
  worker->Terminate();
  worker->Resume();
  loop.Run();
  EXPECT_TRUE(saw_request);
  EXPECT_EQ(worker->ends, 1);
}

TEST(WorkerThreadTest, ExceptionInTheBodyIsLoggedAndTheEndStillRuns) {
  EventLoop loop;
  auto worker = std::make_shared<TestWorker>(loop, [](TestWorker&) { throw std::runtime_error("body broke"); });
  ::testing::internal::CaptureStderr();
  worker->Resume();
  loop.Run();
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(worker->ends, 1);
  EXPECT_NE(log.find("body broke"), std::string::npos) << log;
}

TEST(WorkerThreadTest, LoopLetsTheObjectGoAfterTheEnd) {
  EventLoop loop;
  auto worker = std::make_shared<TestWorker>(loop, [](TestWorker&) {});
  std::weak_ptr<TestWorker> watch = worker;
  worker->Resume();
  worker.reset();
  // The last outside reference is gone, yet the running thread still holds the object.
  EXPECT_FALSE(watch.expired()) << "the running thread keeps it";
  loop.Run();
  // The first Run was ended by OnEnd's Quit, so this second Run gives the loop one more turn. Only
  // after that turn is the object expected to be released.
  loop.Invoke([&] { loop.Quit(); });
  loop.Run();
  EXPECT_TRUE(watch.expired());
}

TEST(WorkerThreadTest, BelowNormalPriorityIsOneNiceStepForThatThreadOnly) {
  EventLoop loop;
  errno = 0;
  // On Linux, getpriority with a thread id reads that one thread's nice value.
  int own_nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  ASSERT_EQ(errno, 0);
  // 19 is the highest nice value, so the worker could not go one step lower.
  if (own_nice >= 19) GTEST_SKIP() << "already at the lowest priority";
  // 100 lies outside the nice range, so a body that never ran cannot pass.
  int worker_nice = 100;
  auto worker = std::make_shared<TestWorker>(
      loop, [&](TestWorker&) { worker_nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); });
  worker->SetPriorityBelowNormal();
  worker->Resume();
  loop.Run();
  EXPECT_EQ(worker_nice, own_nice + 1);
  // The test thread's own nice value must be unchanged.
  EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())), own_nice);
}

TEST(WorkerThreadTest, NeverResumedWorkerIsSimplyDestroyed) {
  EventLoop loop;
  // Dropping a worker that was never resumed must return; the test passes if it neither hangs nor
  // crashes.
  auto worker = std::make_shared<TestWorker>(loop, [](TestWorker&) {});
  worker.reset();
  SUCCEED();
}

}  // namespace
}  // namespace zv::platform
