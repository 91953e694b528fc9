#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/control_channel.h"
#include "tests/support/loop_thread.h"

namespace zv::test {

// The CRM's reply window: records every message with its text, if any.
class ReplyRecorder {
 public:
  struct Received {
    std::uint32_t id = 0;
    std::int64_t wparam = 0;
    std::int64_t lparam = 0;
    std::optional<std::string> text;
    std::chrono::steady_clock::time_point at{};  // when the window handled it
  };

  // A message of the tests alone, handled and not recorded: posts travel
  // unanswered, so a thread that posted to this window and then sends it this
  // knows that everything it posted before has been handled.
  static constexpr std::uint32_t kSync = 0x7F00;

  ReplyRecorder();
  ~ReplyRecorder();
  ReplyRecorder(const ReplyRecorder&) = delete;
  ReplyRecorder& operator=(const ReplyRecorder&) = delete;

  platform::WindowHandle Handle() const { return handle_; }

  // Runs `act` on every message once it is recorded and before it is
  // answered: a sender waits meanwhile, so the action happens at a known
  // point of the sender's work (a status line of a run, say). Runs on the
  // window's thread; set before the messages come.
  using Action = std::function<void(const Received&)>;
  void OnEach(Action act);
  std::vector<Received> Messages();
  std::vector<std::string> Texts(std::uint32_t id);

 private:
  LoopThread loop_;
  std::unique_ptr<platform::Window> window_;
  platform::WindowHandle handle_ = 0;
  std::mutex mutex_;
  std::vector<Received> received_;
  Action act_;
};

}  // namespace zv::test
