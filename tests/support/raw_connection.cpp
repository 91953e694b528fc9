/*
 * A blocking Unix-domain stream socket to a window's socket path. Writes go out in a single send
 * call, and each read first polls with a long timeout, so a silent peer ends a wait after
 * kPatienceMs instead of hanging.
 */
#include "tests/support/raw_connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace zv::test {
namespace {

// Generous, for sanitizer builds on a busy machine; no test waits this long
// unless it is failing.
constexpr int kPatienceMs = 30'000;

std::runtime_error SystemFailure(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

RawConnection::RawConnection(const std::string& socket_path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  if (fd_ < 0) throw SystemFailure("socket");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The zeroed address keeps its last byte as the terminator, so a longer path is cut short.
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof(address.sun_path) - 1);
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    // errno is saved across close, which may change it, so the message reports the connect error.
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
  // A timeout or a poll error counts as not closed; the one byte received tells an orderly close
  // (0) or a reset apart from data.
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

}  // namespace zv::test
