#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/control_channel.h"
#include "tests/support/channel.h"
#include "tests/support/child_program.h"
#include "tests/support/temp_dir.h"

namespace zv::platform::testing {

struct PeerOptions {
  std::string caption;
  // The peer's channel directory; empty: the one of this process.
  std::string runtime_dir;
  bool as_nobody = false;
};

// The test peer program in a process of its own, killed at the end if still
// running. Its stderr, read by Log(), and its stdout go to files in `output_dir`.
class PeerProcess {
 public:
  PeerProcess(const PeerOptions& options, const std::filesystem::path& output_dir);
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  WindowHandle Handle() const { return handle_; }
  void Kill();
  // The exit code once the process has ended (-1 for a signal or when it does not end).
  int WaitForExit();
  std::string Log() const { return child_.Stderr(); }
  // True once the log holds `text`, waiting for it within the test's patience.
  bool WaitForLog(std::string_view text) const;

 private:
  test::ChildProgram child_;
  WindowHandle handle_ = 0;
};

// A test with its own channel directory, shared with the peers it starts.
class ChannelTest : public ::testing::Test {
 protected:
  std::string RuntimeDir() const { return channel_.RuntimeDir(); }
  std::unique_ptr<PeerProcess> StartPeer(const std::string& caption);
  std::unique_ptr<PeerProcess> StartPeer(const PeerOptions& options);

  test::TempDir temp_;

 private:
  test::PrivateChannel channel_;
};

}  // namespace zv::platform::testing
