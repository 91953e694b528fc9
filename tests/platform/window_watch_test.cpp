// A window watched from another process's loop: however it goes away, its
// watcher hears of it once, on its loop's thread.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "platform/control_channel.h"
#include "platform/event_loop.h"
#include "tests/platform/channel_peer_protocol.h"
#include "tests/platform/channel_test_support.h"
#include "tests/support/loop_thread.h"
#include "tests/support/wait_until.h"

namespace zv::platform {
namespace {

using testing::ChannelTest;
using testing::PeerProcess;

// The longest the test waits for the watcher to be told.
constexpr auto kPatience = std::chrono::seconds(30);
// How long a window that stays is watched before the test believes it stays.
constexpr auto kQuiet = std::chrono::milliseconds(300);

class WindowWatchTest : public ChannelTest {
 protected:
  // The watch is destroyed on the loop's thread, where it was started.
  void TearDown() override {
    loop_.Run([this] { watch_.reset(); });
  }

  // Watches the window from the test's loop; whether a watch began.
  bool Watch(WindowHandle window) {
    bool started = false;
    loop_.Run([&] {
      // Start gives no watch when the window cannot be watched, as NoWindowNoWatch checks. The
      // callback counts each notice and records whether it ran on the loop's thread.
      watch_ = WindowWatch::Start(loop_.Loop(), window, [this] {
        on_loop_thread_ = std::this_thread::get_id() == loop_thread_;
        ++gone_;
      });
      loop_thread_ = std::this_thread::get_id();
      started = watch_ != nullptr;
    });
    return started;
  }
  // Waits up to kPatience for the first notice.
  bool Gone() {
    return test::WaitUntil([this] { return gone_.load() > 0; }, kPatience);
  }

  test::LoopThread loop_;
  std::unique_ptr<WindowWatch> watch_;
  std::thread::id loop_thread_;
  // These are atomic because the callback writes them on the loop's thread while the test thread
  // reads them.
  std::atomic<int> gone_{0};
  std::atomic<bool> on_loop_thread_{false};
};

enum class Departure { kWindowDestroyed, kLoopEnded, kProcessExited, kProcessKilled };

struct DepartureCase {
  const char* name;
  Departure departure;
};

void PrintTo(const DepartureCase& c, std::ostream* os) { *os << c.name; }

class WindowDeparture : public WindowWatchTest, public ::testing::WithParamInterface<DepartureCase> {};

TEST_P(WindowDeparture, IsToldOnceOnTheWatchersLoop) {
  auto peer = StartPeer("crm#reply");
  ASSERT_TRUE(Watch(peer->Handle()));
  // The peer answers while watched: the watch carries no messages.
  ASSERT_EQ(SendMessage(peer->Handle(), peer::kAdd, 2, 3), 5);
  // Waiting kQuiet with no notice shows the watch does not report a window that stays.
  std::this_thread::sleep_for(kQuiet);
  EXPECT_EQ(gone_.load(), 0);

  // Each case ends the window a different way: the peer destroys it, its loop quits, the process
  // exits without answering, or the process is killed from here.
  switch (GetParam().departure) {
    case Departure::kWindowDestroyed:
      EXPECT_EQ(SendMessage(peer->Handle(), peer::kDestroyWindow, 0, 0), peer::kDestroyedResult);
      break;
    case Departure::kLoopEnded: SendMessage(peer->Handle(), peer::kQuit, 0, 0); break;
    // The peer exits before answering, so the send gives 0.
    case Departure::kProcessExited: EXPECT_EQ(SendMessage(peer->Handle(), peer::kDieWithoutReply, 0, 0), 0); break;
    case Departure::kProcessKilled: peer->Kill(); break;
  }
  ASSERT_TRUE(Gone());
  EXPECT_TRUE(on_loop_thread_.load());
  // Waiting kQuiet again shows that no second notice follows the first.
  std::this_thread::sleep_for(kQuiet);
  EXPECT_EQ(gone_.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(Watch, WindowDeparture,
                         ::testing::Values(DepartureCase{"WindowDestroyed", Departure::kWindowDestroyed},
                                           DepartureCase{"LoopEnded", Departure::kLoopEnded},
                                           DepartureCase{"ProcessExited", Departure::kProcessExited},
                                           DepartureCase{"ProcessKilled", Departure::kProcessKilled}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(WindowWatchTest, NoWindowNoWatch) {
  // Handle 0 gives no watch, and neither does the handle of a peer that is already killed.
  EXPECT_FALSE(Watch(0));
  auto peer = StartPeer("crm#reply");
  const WindowHandle handle = peer->Handle();
  peer->Kill();
  EXPECT_FALSE(Watch(handle));
  EXPECT_EQ(gone_.load(), 0);
}

TEST_F(WindowWatchTest, EndedWatchHearsNothing) {
  auto peer = StartPeer("crm#reply");
  ASSERT_TRUE(Watch(peer->Handle()));
  // The watch ends before the peer is killed, so the kill must not reach the callback.
  loop_.Run([this] { watch_.reset(); });
  peer->Kill();
  std::this_thread::sleep_for(kQuiet);
  // An empty task lets the loop run anything already queued before the count is read.
  loop_.Run([] {});
  EXPECT_EQ(gone_.load(), 0);
}

}  // namespace
}  // namespace zv::platform
