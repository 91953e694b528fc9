#include "tests/platform/channel_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace zv::platform::testing {
namespace {

// Generous, for sanitizer builds on a busy machine; no test waits this long
// unless it is failing.
constexpr int kPatienceMs = 30'000;

std::runtime_error SystemFailure(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

std::vector<std::string> PeerEnvironment(const PeerOptions& options) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    if (!std::string_view(*entry).starts_with("ZEVAZAV_RUNTIME_DIR=")) environment.emplace_back(*entry);
  }
  const char* own = std::getenv("ZEVAZAV_RUNTIME_DIR");
  std::string dir = options.runtime_dir.empty() && own ? own : options.runtime_dir;
  environment.push_back("ZEVAZAV_RUNTIME_DIR=" + dir);
  return environment;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zv-platform-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw SystemFailure("mkdtemp");
  path_ = pattern;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                          std::filesystem::perms::others_exec);
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

PeerProcess::PeerProcess(const PeerOptions& options, std::filesystem::path log_file)
    : log_file_(std::move(log_file)) {
  std::vector<std::string> arguments;
  if (options.as_nobody) {
    arguments = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  }
  arguments.push_back(CHANNEL_PEER_PATH);
  arguments.push_back(options.caption);
  std::vector<std::string> environment = PeerEnvironment(options);

  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw SystemFailure("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log_file_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  auto argv = Pointers(arguments);
  auto envp = Pointers(environment);
  int failed = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  stdout_fd_ = out[0];
  if (failed != 0) {
    pid_ = -1;
    errno = failed;
    throw SystemFailure("cannot start the peer");
  }

  std::string line;
  while (!line.ends_with('\n')) {
    pollfd readable{stdout_fd_, POLLIN, 0};
    char c;
    if (::poll(&readable, 1, kPatienceMs) <= 0 || ::read(stdout_fd_, &c, 1) != 1) {
      Kill();
      throw std::runtime_error("the peer did not get ready; its log:\n" + Log());
    }
    line += c;
  }
  handle_ = std::stoll(line.substr(line.find(' ') + 1));
}

PeerProcess::~PeerProcess() {
  Kill();
  if (stdout_fd_ >= 0) ::close(stdout_fd_);
  // In a sanitizer build the peer's own faults show only in its log.
  std::string log = Log();
  EXPECT_EQ(log.find("Sanitizer"), std::string::npos) << log;
  EXPECT_EQ(log.find("runtime error:"), std::string::npos) << log;
}

void PeerProcess::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  WaitForExit();
}

int PeerProcess::WaitForExit() {
  if (pid_ <= 0) return -1;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return status;
}

std::string PeerProcess::Log() const {
  std::ifstream in(log_file_, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool PeerProcess::WaitForLog(std::string_view text) const {
  for (int waited = 0; waited < kPatienceMs; waited += 10) {
    if (Log().find(text) != std::string::npos) return true;
    ::usleep(10'000);
  }
  return false;
}

void ChannelTest::SetUp() { ::setenv("ZEVAZAV_RUNTIME_DIR", RuntimeDir().c_str(), 1); }

void ChannelTest::TearDown() { ::unsetenv("ZEVAZAV_RUNTIME_DIR"); }

std::unique_ptr<PeerProcess> ChannelTest::StartPeer(const std::string& caption) {
  return StartPeer(PeerOptions{caption, "", false});
}

std::unique_ptr<PeerProcess> ChannelTest::StartPeer(const PeerOptions& options) {
  auto log = temp_.Path() / ("peer" + std::to_string(++peers_started_) + ".log");
  return std::make_unique<PeerProcess>(options, log);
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
