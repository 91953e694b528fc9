/*
 * Test helpers shared by the shell tests. TempDir and PrivateChannel give each test its own folder
 * and runtime directory. ChildProgram starts a program with its output sent to files and reaps it.
 * WaitUntil and WaitForWindow poll with a deadline. LoopThread runs an EventLoop on its own thread
 * and lets a test run work on that thread. ReplyRecorder builds its reply window on that thread
 * and records each message the window receives, for the test thread to read.
 */
#include "tests/shell/test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>

// posix_spawn is given the current environment, so a child sees ZEVAZAV_RUNTIME_DIR as
// PrivateChannel set it.
extern char** environ;

namespace zv::test {

// mkdtemp replaces the XXXXXX in place, so it needs the writable buffer of the string. It throws
// if no folder could be made.
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zv-shell-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

// Every error goes into ec, so the destructor never throws.
TempDir::~TempDir() {
  std::error_code ec;
  // Make every folder writable again so that a test that took rights away
  // still leaves nothing behind.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec)) std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

// The runtime directory lies inside dir_, so it goes away with the TempDir. This sets the variable
// only; it does not create the "rt" folder.
PrivateChannel::PrivateChannel() { setenv("ZEVAZAV_RUNTIME_DIR", (dir_.Path() / "rt").c_str(), 1); }

PrivateChannel::~PrivateChannel() { unsetenv("ZEVAZAV_RUNTIME_DIR"); }

// Binary mode keeps CR LF as written. A file that cannot be opened yields an empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// getline splits on LF alone, so a CR before it stays in the line, and a last line without LF
// still counts.
std::vector<std::string> ReadLines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::stringstream s(ReadFile(path));
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

void WriteFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// Splits strictly on CR LF, so a lone LF stays inside a line. "a\r\nb\r\n" gives {"a","b"}.
// "a\r\nb" gives {"a"}, and the lost "b" is reported as a non-fatal failure.
std::vector<std::string> ReadCrLfLines(const std::filesystem::path& path) {
  const std::string content = ReadFile(path);
  std::vector<std::string> lines;
  std::size_t begin = 0;
  for (std::size_t end; (end = content.find("\r\n", begin)) != std::string::npos; begin = end + 2)
    lines.push_back(content.substr(begin, end - begin));
  EXPECT_EQ(begin, content.size()) << "text after the last CR LF in " << path;
  return lines;
}

// Each ASCII digit becomes 9, so "12:05" and "07:31" both read "99:99". Texts with times or counts
// can then be compared by shape.
std::string DigitShape(std::string text) {
  for (char& c : text)
    if (c >= '0' && c <= '9') c = '9';
  return text;
}

// Sorted because directory_iterator gives no order. It throws if dir does not exist.
std::vector<std::string> FileNames(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Each output file gets its own UniqueId, so several children can share one output_dir.
ChildProgram::ChildProgram(const std::string& program, const std::vector<std::string>& arguments,
                           const std::filesystem::path& working_dir, const std::filesystem::path& output_dir)
    : stdout_path_(output_dir / ("stdout-" + UniqueId("p"))), stderr_path_(output_dir / ("stderr-" + UniqueId("p"))) {
  // argv points into program and arguments, which outlive the spawn. The const_cast only matches
  // the char* type that posix_spawn takes.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // stdin is /dev/null, so a child that reads input gets end-of-file at once.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdout_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
  // posix_spawn returns an error number and does no PATH search, so program must be a path.
  const int error = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + program);
}

// A child that is still running is killed and reaped, with a wait of at most 10 seconds.
ChildProgram::~ChildProgram() {
  if (Running()) {
    kill(pid_, SIGKILL);
    WaitExit(std::chrono::seconds(10));
  }
}

// Returns nullopt if the child has not exited within limit.
std::optional<int> ChildProgram::WaitExit(std::chrono::milliseconds limit) {
  WaitUntil([this] { return !Running(); }, limit);
  return exit_code_;
}

// The exit code is cached because a reaped child cannot be waited for again. Death by a signal is
// stored as -1. A waitpid result of 0 (still running) or -1 (error) both count as running.
bool ChildProgram::Running() {
  if (exit_code_) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return false;
}

void ChildProgram::Signal(int signal_number) { kill(pid_, signal_number); }

std::string ChildProgram::Stdout() const { return ReadFile(stdout_path_); }

std::string ChildProgram::Stderr() const { return ReadFile(stderr_path_); }

// The condition is checked before the deadline, so a true condition passes even with a limit of 0.
// It polls every 10 ms.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Returns 0 if no window has that caption within limit.
platform::WindowHandle WaitForWindow(const std::string& caption, std::chrono::milliseconds limit) {
  platform::WindowHandle found = 0;
  WaitUntil([&] { return (found = platform::FindWindow(caption)) != 0; }, limit);
  return found;
}

// The loop is built on its own thread. The promise holds the constructor until loop_ exists.
LoopThread::LoopThread() {
  std::promise<void> ready;
  thread_ = std::thread([this, &ready] {
    loop_ = std::make_unique<platform::EventLoop>();
    ready.set_value();
    const int code = loop_->Run();
    // ended_ is set under the mutex and waiters are woken. The thread then keeps the loop alive
    // until the destructor sets finished_, so windows made on it can still be torn down.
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
  // ended_ is read under the same mutex the thread uses to set it. Quit is asked for through
  // Invoke, so it runs on the loop's own thread.
  if (!ended_) loop_->Invoke([this] { loop_->Quit(0); });
  finished_ = true;
  ended_cv_.notify_all();
  lock.unlock();
  thread_.join();
}

// Runs work on the loop thread and blocks until it ends. An exception from work is rethrown to the
// caller.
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
    // claimed says who took the work, the loop or the caller. done says the loop has finished it.
    bool claimed = false;
    bool done = false;
    std::exception_ptr error;
  };
  auto state = std::make_shared<State>();
  // Capturing work by reference holds because Run does not return before the work is done or
  // claimed by the caller. A late lambda then sees claimed and returns.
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
  // This wakes when the loop has finished the work, or when the loop ended with the work
  // unclaimed. If the loop had already claimed the work, the caller waits on until it is done.
  ended_cv_.wait(lock, [&] { return state->done || (ended_ && !state->claimed); });
  if (!state->done) {
    // Claiming under the lock stops a late loop call from also running the work.
    state->claimed = true;
    lock.unlock();
    work();
    return;
  }
  if (state->error) std::rethrow_exception(state->error);
}

// Returns nullopt if the loop has not ended within limit.
std::optional<int> LoopThread::WaitEnded(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  ended_cv_.wait_for(lock, limit, [this] { return ended_.has_value(); });
  return ended_;
}

ReplyRecorder::ReplyRecorder() {
  loop_.Run([this] {
    // The window is made on the loop thread, which owns it. handle_ is copied out for use from
    // other threads.
    window_ = std::make_unique<platform::Window>(loop_.Loop(), UniqueId("reply"));
    handle_ = window_->Handle();
    // For 0x40A, 0x40B and 0x46A the wparam is an atom. Its text is read, and then the atom is
    // deleted.
    for (std::uint32_t id : {0x40Au, 0x40Bu, 0x46Au, 0x465u, 0x466u, 0x467u, 0x468u}) {
      const bool has_text = id == 0x40A || id == 0x40B || id == 0x46A;
      window_->On(id, [this, id, has_text](const platform::Message& m) {
        Received r{id, m.wparam, m.lparam, std::nullopt};
        if (has_text) {
          r.text = platform::GetAtomName(m.wparam);
          platform::DeleteAtom(m.wparam);
        }
        // Handlers run on the loop thread while Messages runs on the test thread, so received_ is
        // guarded.
        std::lock_guard lock(mutex_);
        received_.push_back(r);
        return platform::LResult{0};
      });
    }
  });
}

ReplyRecorder::~ReplyRecorder() {
  // The window is destroyed on its loop's thread, while that loop is still alive.
  loop_.Run([this] { window_.reset(); });
}

std::vector<ReplyRecorder::Received> ReplyRecorder::Messages() {
  std::lock_guard lock(mutex_);
  // A copy is returned, so callers iterate it without holding the lock.
  return received_;
}

std::vector<std::string> ReplyRecorder::Texts(std::uint32_t id) {
  std::vector<std::string> texts;
  for (const auto& r : Messages())
    if (r.id == id) texts.push_back(r.text.value_or("<no text>"));
  return texts;
}

std::string UniqueId(const std::string& prefix) {
  static std::atomic<int> counter{0};
  // The process id keeps names distinct across processes, and the atomic counter keeps them
  // distinct across threads.
  return prefix + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

}  // namespace zv::test
