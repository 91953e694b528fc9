#include "tools/sqlserver-standin/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "tools/sqlserver-standin/session.h"

namespace zv::standin {
namespace {

int g_wake_pipe[2] = {-1, -1};

Catalog LoadCatalog(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + path + ": " + message);
  }
  try {
    Catalog catalog = Catalog::Load(db);
    sqlite3_close(db);
    return catalog;
  } catch (...) {
    sqlite3_close(db);
    throw;
  }
}

std::runtime_error SystemError(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

Server::Server(ServerSettings settings) : settings_(std::move(settings)), catalog_(LoadCatalog(settings_.sqlite_path)) {
  if (g_wake_pipe[0] < 0 && pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) throw SystemError("pipe");
}

Server::~Server() {
  StopAll();
  if (listen_fd_ >= 0) close(listen_fd_);
}

std::uint16_t Server::Listen(std::uint16_t port) {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw SystemError("socket");
  const int one = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw SystemError("cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  if (listen(listen_fd_, 64) != 0) throw SystemError("listen");
  socklen_t length = sizeof address;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

void Server::RequestStop() {
  const char byte = 1;
  if (g_wake_pipe[1] >= 0) {
    [[maybe_unused]] const ssize_t n = write(g_wake_pipe[1], &byte, 1);
  }
}

void Server::Run() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
    const int n = poll(fds, 2, 1000);
    if (n < 0 && errno != EINTR) throw SystemError("poll");
    if (fds[1].revents & POLLIN) break;
    if (n > 0 && (fds[0].revents & POLLIN)) Accept();
    ReapFinished();
  }
  StopAll();
}

void Server::Accept() {
  const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  const int spid = next_spid_++;
  if (next_spid_ > 32000) next_spid_ = 51;
  clients_.push_back({fd, finished, std::thread([this, fd, finished, spid] {
                        Session(fd, settings_, catalog_, spid).Run();
                        finished->store(true);
                      })});
}

// Joins the sessions that ended; their sockets are closed only here, after the
// thread is gone, so a descriptor number is never reused while shut down below.
void Server::ReapFinished() {
  for (auto it = clients_.begin(); it != clients_.end();) {
    if (!it->finished->load()) {
      ++it;
      continue;
    }
    it->thread.join();
    close(it->fd);
    it = clients_.erase(it);
  }
}

void Server::StopAll() {
  for (auto& c : clients_) shutdown(c.fd, SHUT_RDWR);
  for (auto& c : clients_) {
    c.thread.join();
    close(c.fd);
  }
  clients_.clear();
}

}  // namespace zv::standin
