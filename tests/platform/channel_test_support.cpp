#include "tests/platform/channel_test_support.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <stdexcept>
#include <vector>

#include "tests/support/wait_until.h"

namespace zv::platform::testing {
namespace {

// Generous, for sanitizer builds on a busy machine; no test waits this long
// unless it is failing.
constexpr int kPatienceMs = 30'000;
constexpr std::chrono::milliseconds kPatience{kPatienceMs};

std::runtime_error SystemFailure(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

std::string PeerProgram(const PeerOptions& options) { return options.as_nobody ? "/usr/bin/setpriv" : CHANNEL_PEER_PATH; }

std::vector<std::string> PeerArguments(const PeerOptions& options) {
  std::vector<std::string> arguments;
  if (options.as_nobody) arguments = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", CHANNEL_PEER_PATH};
  arguments.push_back(options.caption);
  return arguments;
}

std::map<std::string, std::string> PeerEnvironment(const PeerOptions& options) {
  if (options.runtime_dir.empty()) return {};
  return {{"ZEVAZAV_RUNTIME_DIR", options.runtime_dir}};
}

}  // namespace

PeerProcess::PeerProcess(const PeerOptions& options, const std::filesystem::path& output_dir)
    : child_(PeerProgram(options), PeerArguments(options), output_dir, output_dir, PeerEnvironment(options)) {
  // The peer prints "ready <handle>" once its window exists.
  std::string ready;
  test::WaitUntil(
      [&] {
        ready = child_.Stdout();
        return ready.ends_with('\n') || !child_.Running();
      },
      kPatience);
  if (!ready.ends_with('\n')) {
    Kill();
    throw std::runtime_error("the peer did not get ready; its log:\n" + Log());
  }
  handle_ = std::stoll(ready.substr(ready.find(' ') + 1));
}

PeerProcess::~PeerProcess() {
  Kill();
  // In a sanitizer build the peer's own faults show only in its log.
  std::string log = Log();
  EXPECT_EQ(log.find("Sanitizer"), std::string::npos) << log;
  EXPECT_EQ(log.find("runtime error:"), std::string::npos) << log;
}

void PeerProcess::Kill() {
  child_.Signal(SIGKILL);
  child_.WaitExit(kPatience);
}

int PeerProcess::WaitForExit() { return child_.WaitExit(kPatience).value_or(-1); }

bool PeerProcess::WaitForLog(std::string_view text) const {
  return test::WaitUntil([&] { return Log().find(text) != std::string::npos; }, kPatience);
}

std::unique_ptr<PeerProcess> ChannelTest::StartPeer(const std::string& caption) {
  return StartPeer(PeerOptions{caption, "", false});
}

std::unique_ptr<PeerProcess> ChannelTest::StartPeer(const PeerOptions& options) {
  return std::make_unique<PeerProcess>(options, temp_.Path());
}

RawConnection::RawConnection(const std::string& socket_path)
    : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  if (fd_ < 0) throw SystemFailure("socket");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof(address.sun_path) - 1);
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    int error = errno;
    ::close(fd_);
    errno = error;
    throw SystemFailure("connect " + socket_path);
  }
}

RawConnection::~RawConnection() { ::close(fd_); }

void RawConnection::Write(std::string_view bytes) {
  // The peer may close the connection before it has all of it.
  ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

bool RawConnection::ClosedByPeer() {
  pollfd readable{fd_, POLLIN, 0};
  if (::poll(&readable, 1, kPatienceMs) <= 0) return false;
  char c;
  ssize_t received = ::recv(fd_, &c, 1, 0);
  return received == 0 || (received < 0 && errno == ECONNRESET);
}

std::string RawConnection::Read(std::size_t size) {
  std::string bytes;
  while (bytes.size() < size) {
    pollfd readable{fd_, POLLIN, 0};
    if (::poll(&readable, 1, kPatienceMs) <= 0) break;
    char buffer[256];
    ssize_t received = ::recv(fd_, buffer, std::min(sizeof(buffer), size - bytes.size()), 0);
    if (received <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(received));
  }
  return bytes;
}

}  // namespace zv::platform::testing
