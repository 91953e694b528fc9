#include "tests/support/tcp_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <list>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zv::test {
namespace {

std::runtime_error Failure(const std::string& what) { return std::runtime_error(what + ": " + std::strerror(errno)); }

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

using Clock = std::chrono::steady_clock;

// Bytes read from one side, passed on to the other when the link's delay is up.
struct Delayed {
  Clock::time_point due;
  std::string bytes;
};

// One client with its connection to the server.
struct Pair {
  int client = -1;
  int server = -1;
  // Each direction has its own queue, so a delay is a link's latency: what is
  // read at once leaves at once a delay later, however many reads it took.
  std::deque<Delayed> to_server_delayed;
  std::deque<Delayed> to_client_delayed;
  std::string to_client;  // answers due, not yet passed on (held)
  bool closing = false;   // a side closed: the pair goes once what is on its way has passed

  Pair() = default;
  Pair(const Pair&) = delete;
  Pair& operator=(const Pair&) = delete;
  ~Pair() {
    if (client >= 0) ::close(client);
    if (server >= 0) ::close(server);
  }
};

// Reads what `from` has into `queue`, due after `delay`; false once `from` is closed.
bool Read(int from, std::deque<Delayed>& queue, std::chrono::microseconds delay) {
  char buffer[16384];
  const ssize_t received = ::recv(from, buffer, sizeof buffer, MSG_DONTWAIT);
  if (received == 0) return false;
  if (received < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  queue.push_back({Clock::now() + delay, std::string(buffer, static_cast<std::size_t>(received))});
  return true;
}

bool SendAll(int to, const std::string& bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = ::send(to, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

TcpRelay::TcpRelay(int server_port) : server_port_(server_port) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 16) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe2(wake_fds_, O_CLOEXEC | O_NONBLOCK) != 0)
    throw Failure("cannot set up the relay");
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

TcpRelay::~TcpRelay() {
  stop_.store(true);
  Wake();
  thread_.join();
  ::close(listen_fd_);
  ::close(wake_fds_[0]);
  ::close(wake_fds_[1]);
}

void TcpRelay::Wake() {
  const char byte = 1;
  [[maybe_unused]] ssize_t written = ::write(wake_fds_[1], &byte, 1);
}

void TcpRelay::SetServerPort(int port) {
  std::lock_guard lock(mutex_);
  server_port_ = port;
}

void TcpRelay::HoldAnswersAfter(std::size_t bytes) {
  {
    std::lock_guard lock(mutex_);
    limited_ = true;
    allowed_ = bytes;
  }
  Wake();
}

void TcpRelay::Release() {
  {
    std::lock_guard lock(mutex_);
    limited_ = false;
  }
  holding_.store(false);
  Wake();
}

void TcpRelay::Serve() {
  std::list<Pair> pairs;
  while (!stop_.load()) {
    std::vector<pollfd> waits = {{listen_fd_, POLLIN, 0}, {wake_fds_[0], POLLIN, 0}};
    std::optional<Clock::time_point> next_due;
    for (const Pair& pair : pairs) {
      waits.push_back({pair.closing ? -1 : pair.client, POLLIN, 0});
      waits.push_back({pair.closing ? -1 : pair.server, POLLIN, 0});
      for (const auto* queue : {&pair.to_server_delayed, &pair.to_client_delayed})
        if (!queue->empty() && (!next_due || queue->front().due < *next_due)) next_due = queue->front().due;
    }
    timespec timeout{};
    if (next_due) {
      const auto left = std::max(Clock::duration::zero(), *next_due - Clock::now());
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      timeout = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    }
    if (::ppoll(waits.data(), waits.size(), next_due ? &timeout : nullptr, nullptr) < 0 && errno != EINTR) return;
    if (waits[1].revents != 0) {
      char drained[64];
      while (::read(wake_fds_[0], drained, sizeof drained) > 0) {
      }
    }
    const std::chrono::microseconds delay(delay_us_.load());
    auto pair = pairs.begin();
    for (std::size_t index = 2; index < waits.size(); index += 2) {
      bool open = true;
      if (waits[index].revents != 0) open = Read(pair->client, pair->to_server_delayed, delay);
      if (open && waits[index + 1].revents != 0) open = Read(pair->server, pair->to_client_delayed, delay);
      if (!open) pair->closing = true;
      const Clock::time_point now = Clock::now();
      bool passing_on = true;
      while (passing_on && !pair->to_server_delayed.empty() && pair->to_server_delayed.front().due <= now) {
        passing_on = SendAll(pair->server, pair->to_server_delayed.front().bytes);
        pair->to_server_delayed.pop_front();
      }
      while (!pair->to_client_delayed.empty() && pair->to_client_delayed.front().due <= now) {
        pair->to_client += pair->to_client_delayed.front().bytes;
        pair->to_client_delayed.pop_front();
      }
      if (passing_on && !pair->to_client.empty()) {  // also what a release lets go
        std::lock_guard lock(mutex_);
        const std::size_t passing = limited_ ? std::min(allowed_, pair->to_client.size()) : pair->to_client.size();
        if (passing > 0 &&
            ::send(pair->client, pair->to_client.data(), passing, MSG_NOSIGNAL) != static_cast<ssize_t>(passing))
          passing_on = false;
        pair->to_client.erase(0, passing);
        if (limited_) allowed_ -= passing;
        if (!pair->to_client.empty()) holding_.store(true);
      }
      // What the server answered before it closed reaches the client first;
      // what is held does not.
      const bool gone =
          !passing_on || (pair->closing && pair->to_server_delayed.empty() && pair->to_client_delayed.empty());
      pair = gone ? pairs.erase(pair) : std::next(pair);
    }
    // A new client joins once the clients polled above are served.
    if (waits[0].revents != 0) {
      const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      int server_port;
      {
        std::lock_guard lock(mutex_);
        server_port = server_port_;
      }
      const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const sockaddr_in address = Loopback(server_port);
      // Each write goes out at once, as the database client's own do: the
      // relay must not hold small messages back for the ones that follow.
      const int on = 1;
      if (client >= 0) ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      if (server >= 0) ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      Pair& added = pairs.emplace_back();
      added.client = client;
      added.server = server;
      if (client < 0 || server < 0 ||
          ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        pairs.pop_back();
    }
  }
}

}  // namespace zv::test
