#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/control_channel.h"

namespace zv::platform::testing {

// A fresh directory under /tmp, removed with everything in it. Others may pass
// through it (mode 0711) so that a peer of another user can reach its own
// directory inside.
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

struct PeerOptions {
  std::string caption;
  // The peer's channel directory; empty: the one of this process.
  std::string runtime_dir;
  bool as_nobody = false;
};

// The test peer program in a process of its own, killed at the end if still
// running. Its stderr goes to a file read by Log().
class PeerProcess {
 public:
  PeerProcess(const PeerOptions& options, std::filesystem::path log_file);
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  WindowHandle Handle() const { return handle_; }
  void Kill();
  // The exit status once the process has ended.
  int WaitForExit();
  std::string Log() const;
  // True once the log holds `text`, waiting for it within the test's patience.
  bool WaitForLog(std::string_view text) const;

 private:
  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  std::filesystem::path log_file_;
  WindowHandle handle_ = 0;
};

// A test with its own channel directory, shared with the peers it starts.
class ChannelTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string RuntimeDir() const { return (temp_.Path() / "rt").string(); }
  std::unique_ptr<PeerProcess> StartPeer(const std::string& caption);
  std::unique_ptr<PeerProcess> StartPeer(const PeerOptions& options);

  TempDir temp_;

 private:
  int peers_started_ = 0;
};

// A raw connection to a window's socket, for feeding it bytes no sender of ours
// would write. Closed at the end.
class RawConnection {
 public:
  explicit RawConnection(const std::string& socket_path);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  void Write(std::string_view bytes);
  // True when the window closes the connection within the test's patience,
  // having sent nothing.
  bool ClosedByPeer();
  // Everything the peer sent until it had sent `size` bytes or closed.
  std::string Read(std::size_t size);

 private:
  int fd_ = -1;
};

}  // namespace zv::platform::testing
