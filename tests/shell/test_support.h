#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/control_channel.h"
#include "platform/event_loop.h"

// Helpers of the shell tests: a private temporary directory, programs run as
// child processes, and a CRM reply window that records what reaches it.
namespace zv::test {

// A fresh directory removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The channel directory of this test alone (ZEVAZAV_RUNTIME_DIR for this process
// and its children), so that parallel tests never see each other's windows.
class PrivateChannel {
 public:
  PrivateChannel();
  ~PrivateChannel();

 private:
  TempDir dir_;
};

std::string ReadFile(const std::filesystem::path& path);
std::vector<std::string> ReadLines(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& content);
// The lines of a file written with CR LF after every line; text after the
// last CR LF fails the test.
std::vector<std::string> ReadCrLfLines(const std::filesystem::path& path);
// The text with every digit shown as 9: compared with a shape such as
// "9999-99-99" it checks a text whose numbers vary from run to run.
std::string DigitShape(std::string text);
// The names of the entries of a directory, sorted.
std::vector<std::string> FileNames(const std::filesystem::path& dir);

// A program run with its own working directory, stdout and stderr going to files
// in `output_dir`. Stopped (SIGKILL) at the end when it still runs.
class ChildProgram {
 public:
  ChildProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& working_dir, const std::filesystem::path& output_dir);
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  // The exit code once the program has ended (-1 for a signal); nothing on timeout.
  std::optional<int> WaitExit(std::chrono::milliseconds limit);
  bool Running();
  void Signal(int signal_number);
  std::string Stdout() const;
  std::string Stderr() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
  std::filesystem::path stdout_path_, stderr_path_;
};

// Polls `condition` until it holds or `limit` has passed.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

// The window with this caption, waiting for it to appear; 0 when it does not.
platform::WindowHandle WaitForWindow(const std::string& caption, std::chrono::milliseconds limit);

// An event loop on a thread of its own, for windows living in the test process.
class LoopThread {
 public:
  LoopThread();
  ~LoopThread();
  // Runs `work` on the loop's thread and waits for it; once the loop has
  // ended, on the calling thread.
  void Run(const std::function<void()>& work);
  platform::EventLoop& Loop() { return *loop_; }
  // Waits for the loop to end by itself (a Quit from one of its windows).
  std::optional<int> WaitEnded(std::chrono::milliseconds limit);

 private:
  std::unique_ptr<platform::EventLoop> loop_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ended_cv_;
  std::optional<int> ended_;
  bool finished_ = false;
};

// The CRM's reply window: records every message with its text, if any.
class ReplyRecorder {
 public:
  struct Received {
    std::uint32_t id = 0;
    std::int64_t wparam = 0;
    std::int64_t lparam = 0;
    std::optional<std::string> text;
  };

  ReplyRecorder();
  ~ReplyRecorder();
  platform::WindowHandle Handle() const { return handle_; }
  std::vector<Received> Messages();
  std::vector<std::string> Texts(std::uint32_t id);

 private:
  LoopThread loop_;
  std::unique_ptr<platform::Window> window_;
  platform::WindowHandle handle_ = 0;
  std::mutex mutex_;
  std::vector<Received> received_;
};

// A unique -ID value within this machine.
std::string UniqueId(const std::string& prefix);

}  // namespace zv::test
