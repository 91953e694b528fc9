#include "tests/support/tcp_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <list>
#include <stdexcept>
#include <string>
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

// One client with its connection to the server.
struct Pair {
  int client = -1;
  int server = -1;
  std::string to_client;  // answers read from the server, not yet passed on
  ~Pair() {
    if (client >= 0) ::close(client);
    if (server >= 0) ::close(server);
  }
};

// Moves what `from` has to `to` (a request passes whole); false once either side is closed.
bool Pass(int from, int to) {
  char buffer[16384];
  const ssize_t received = ::recv(from, buffer, sizeof buffer, MSG_DONTWAIT);
  if (received == 0) return false;
  if (received < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  for (ssize_t sent = 0; sent < received;) {
    const ssize_t n = ::send(to, buffer + sent, static_cast<std::size_t>(received - sent), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += n;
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
    for (const Pair& pair : pairs) {
      waits.push_back({pair.client, POLLIN, 0});
      waits.push_back({pair.server, POLLIN, 0});
    }
    if (::poll(waits.data(), waits.size(), -1) < 0 && errno != EINTR) return;
    if (waits[1].revents != 0) {
      char drained[64];
      while (::read(wake_fds_[0], drained, sizeof drained) > 0) {
      }
    }
    auto pair = pairs.begin();
    for (std::size_t index = 2; index < waits.size(); index += 2) {
      bool open = true;
      if (waits[index].revents != 0) open = Pass(pair->client, pair->server);
      if (open && waits[index + 1].revents != 0) {
        char buffer[16384];
        const ssize_t received = ::recv(pair->server, buffer, sizeof buffer, MSG_DONTWAIT);
        if (received > 0) pair->to_client.append(buffer, static_cast<std::size_t>(received));
        open = received > 0 || (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
      }
      if (open && !pair->to_client.empty()) {  // also what a release lets go
        std::lock_guard lock(mutex_);
        const std::size_t passing = limited_ ? std::min(allowed_, pair->to_client.size()) : pair->to_client.size();
        if (passing > 0 &&
            ::send(pair->client, pair->to_client.data(), passing, MSG_NOSIGNAL) != static_cast<ssize_t>(passing))
          open = false;
        pair->to_client.erase(0, passing);
        if (limited_) allowed_ -= passing;
        if (!pair->to_client.empty()) holding_.store(true);
      }
      pair = open ? std::next(pair) : pairs.erase(pair);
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
