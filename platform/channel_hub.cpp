/*
 * Runs the control channel on one thread. An epoll instance watches window listening sockets,
 * accepted connections and watch sockets, all under keys from one counter that also index
 * sources_. Pump polls without waiting and, for each ready key, accepts, reads or checks its
 * Source. Read feeds bytes to the connection's FrameReader, and DispatchPending hands whole frames
 * to the window's handler, turning texts into atoms and answering sends with a reply frame.
 * Connections are shared, so a handler may remove its window or connection mid-dispatch: a null
 * target stops further frames, and the socket closes when the last reference goes.
 */
#include "platform/channel_hub.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/atom_table.h"
#include "platform/diagnostics.h"
#include "platform/error.h"

namespace zv::platform {
namespace {

// Holds the hub of each thread, set by BindToCurrentThread and cleared when that hub is destroyed.
thread_local ChannelHub* current_hub = nullptr;

void LogChannel(std::string_view what) { LogProblem("control channel", what); }

}  // namespace

struct ChannelHub::Connection {
  Connection(int socket, std::uint64_t source_key, MessageTarget* window, pid_t peer)
      : fd(socket), key(source_key), target(window), peer_pid(peer) {}
  // The connection owns its socket. It closes when the last ConnectionPtr goes, which may be after
  // the hub has forgotten it.
  ~Connection() { ::close(fd); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  int fd;
  std::uint64_t key;
  MessageTarget* target;  // null once the hub has let the connection go
  pid_t peer_pid;
  // Cleared after a shutdown or a broken pipe, so no reply is attempted on that socket.
  bool writable = true;
  FrameReader reader;
};

struct ChannelHub::Watch {
  Watch(int socket, std::function<void()> on_gone) : fd(socket), gone(std::move(on_gone)) {}
  // The watch owns the socket it was given.
  ~Watch() { ::close(fd); }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  int fd;
  std::function<void()> gone;
};

ChannelHub::ChannelHub() : epoll_fd_(::epoll_create1(EPOLL_CLOEXEC)) {
  if (epoll_fd_ < 0) throw Error(std::string("cannot create epoll instance: ") + std::strerror(errno));
}

ChannelHub::~ChannelHub() {
  if (current_hub == this) current_hub = nullptr;
  // Clearing sources_ first drops the hub's references, so sockets nobody else holds close before
  // the epoll descriptor does.
  sources_.clear();
  ::close(epoll_fd_);
}

ChannelHub* ChannelHub::OfCurrentThread() { return current_hub; }
void ChannelHub::BindToCurrentThread(ChannelHub* hub) { current_hub = hub; }

void ChannelHub::AddWindow(int listen_fd, MessageTarget* target) {
  // Windows, watches and connections all draw keys from one counter, so an event's key names
  // exactly one source.
  std::uint64_t key = next_key_++;
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u64 = key;
  if (::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, listen_fd, &event) != 0) {
    throw Error(std::string("cannot watch window socket: ") + std::strerror(errno));
  }
  // A source with neither a connection nor a watch is a listening socket, which is how Pump tells
  // the kinds apart. The hub does not close listen_fd.
  sources_[key] = Source{listen_fd, target, nullptr, nullptr};
}

void ChannelHub::RemoveWindow(const MessageTarget* target) {
  // Connections are moved here rather than destroyed inside the loop. Their target is nulled so a
  // dispatch still running for them stops before its next frame; they close at the end unless
  // someone else still holds them.
  std::vector<ConnectionPtr> released;
  for (auto it = sources_.begin(); it != sources_.end();) {
    if (it->second.target != target) {
      ++it;
      continue;
    }
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, it->second.fd, nullptr);
    if (it->second.connection) {
      it->second.connection->target = nullptr;
      released.push_back(std::move(it->second.connection));
    }
    it = sources_.erase(it);
  }
}

std::uint64_t ChannelHub::AddWatch(int fd, std::function<void()> gone) {
  // The Watch is made before epoll_ctl, so on failure its destructor still closes fd.
  auto watch = std::make_shared<Watch>(fd, std::move(gone));
  std::uint64_t key = next_key_++;
  epoll_event event{};
  // EPOLLRDHUP reports the peer closing its end even when no data arrives.
  event.events = EPOLLIN | EPOLLRDHUP;
  event.data.u64 = key;
  if (::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &event) != 0) {
    throw Error(std::string("cannot watch a window: ") + std::strerror(errno));
  }
  sources_[key] = Source{fd, nullptr, nullptr, std::move(watch)};
  return key;
}

void ChannelHub::RemoveWatch(std::uint64_t key) {
  auto found = sources_.find(key);
  // Keys of windows or connections are left alone here, and an unknown key does nothing.
  if (found == sources_.end() || !found->second.watch) return;
  ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, found->second.fd, nullptr);
  sources_.erase(found);
}

void ChannelHub::CheckWatch(std::uint64_t key, const WatchPtr& watch) {
  char buffer[64];
  for (;;) {
    // Drains without waiting. EAGAIN means the peer is still connected; anything else means it is
    // gone.
    ssize_t received = ::recv(watch->fd, buffer, sizeof(buffer), MSG_DONTWAIT);
    // A window never writes on a connection that sends it nothing.
    if (received > 0) continue;
    if (received < 0 && errno == EINTR) continue;
    if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    break;  // closed, or broken: either way the window is gone
  }
  // The watch is removed before gone runs, so the callback may add or remove sources and a second
  // removal of this key finds nothing. The caller's WatchPtr keeps the Watch alive meanwhile.
  RemoveWatch(key);
  watch->gone();
}

void ChannelHub::Pump() {
  epoll_event events[32];
  // A timeout of 0 never blocks. At most 32 events are handled per call; epoll is level-triggered
  // by default, so sources not handled stay ready for the next Pump.
  int ready = ::epoll_wait(epoll_fd_, events, 32, 0);
  for (int i = 0; i < ready; ++i) {
    // Handlers run below may add or remove sources, even this one.
    auto found = sources_.find(events[i].data.u64);
    if (found == sources_.end()) continue;
    // Taken as a copy, so its shared pointers keep the connection or watch alive even if a handler
    // erases the map entry.
    Source source = found->second;
    if (source.watch) {
      CheckWatch(found->first, source.watch);
    } else if (source.connection) {
      Read(source.connection);
    } else {
      Accept(source.fd, source.target);
    }
  }
}

void ChannelHub::Accept(int listen_fd, MessageTarget* target) {
  // Accepts every pending connection until accept4 reports EAGAIN; accepted sockets are
  // non-blocking.
  for (;;) {
    int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) LogChannel(std::string("accept failed: ") + std::strerror(errno));
      return;
    }
    ucred peer{};
    socklen_t size = sizeof(peer);
    // SO_PEERCRED gives the credentials of the connecting process; only peers with this process's
    // effective uid are kept.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
      LogChannel(std::string("cannot identify a peer, connection refused: ") + std::strerror(errno));
      ::close(fd);
      continue;
    }
    if (peer.uid != ::geteuid()) {
      LogChannel(fmt::format("refused a connection from user {} (process {})", peer.uid, peer.pid));
      ::close(fd);
      continue;
    }
    std::uint64_t key = next_key_++;
    auto connection = std::make_shared<Connection>(fd, key, target, peer.pid);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = key;
    if (::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &event) != 0) {
      LogChannel(std::string("cannot watch a connection: ") + std::strerror(errno));
      // The local shared pointer is the only reference, so the Connection destructor closes fd on
      // continue.
      continue;
    }
    sources_[key] = Source{fd, target, std::move(connection), nullptr};
  }
}

void ChannelHub::Read(const ConnectionPtr& connection) {
  char buffer[4096];
  // One recv is done per readiness event. Data beyond 4096 bytes stays readable and is reported by
  // the next Pump.
  ssize_t received = ::recv(connection->fd, buffer, sizeof(buffer), 0);
  if (received < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
    Drop(connection, std::string("read failed: ") + std::strerror(errno));
    return;
  }
  // 0 is an orderly close by the peer. Complete frames were already dispatched, so only a partial
  // one is worth a log line.
  if (received == 0) {
    if (connection->reader.HasPartialFrame()) {
      LogChannel(fmt::format("process {} closed its connection in the middle of a frame", connection->peer_pid));
    }
    Forget(connection);
    return;
  }
  connection->reader.Append(buffer, static_cast<std::size_t>(received));
  DispatchPending(connection);
}

void ChannelHub::DispatchPending(const ConnectionPtr& connection) {
  // A handler that sends a message may pump this connection again; frames are
  // taken from its reader one at a time, so they stay in the order sent.
  while (connection->target) {
    std::optional<Frame> frame;
    try {
      frame = connection->reader.Next();
    } catch (const MalformedFrame& e) {
      Drop(connection, std::string("malformed frame: ") + e.what());
      return;
    }
    if (!frame) return;
    Dispatch(connection, std::move(*frame));
  }
}

void ChannelHub::Dispatch(const ConnectionPtr& connection, Frame frame) {
  // Replies only ever go out from this side, so an incoming reply breaks the protocol.
  if (frame.kind == FrameKind::kReply) {
    Drop(connection, "malformed frame: a reply where a message belongs");
    return;
  }
  // target is non-null here because DispatchPending checks it before each frame.
  Window::Handler handler = connection->target->HandlerFor(frame.message_id);
  if (!handler) {
    // A well-formed frame: the connection stays, or the sender's messages
    // already behind this one would be lost with it.
    LogChannel(fmt::format("unknown message 0x{:X} from process {} ignored", frame.message_id, connection->peer_pid));
    // A send still gets an answer of 0, so its sender does not wait in vain.
    if (frame.kind == FrameKind::kSend) Reply(connection, 0);
    return;
  }
  Message message{frame.message_id, frame.wparam, frame.lparam};
  if (frame.text_slot != TextSlot::kNone) {
    // The text moves into the process atom table, and its atom replaces the chosen parameter; when
    // the table is full, that parameter becomes 0.
    Atom atom = AtomTable::Process().Add(std::move(frame.text));
    if (atom == 0) LogChannel("atom table full, a text was lost");
    (frame.text_slot == TextSlot::kWParam ? message.wparam : message.lparam) = atom;
  }
  // This stays 0 unless the handler returns, and it is the value a sender gets back.
  LResult result = 0;
  RunLogged("control channel", fmt::format("handler of message 0x{:X}", message.id),
            [&] { result = handler(message); });
  if (frame.kind == FrameKind::kSend) Reply(connection, result);
}

void ChannelHub::Reply(const ConnectionPtr& connection, LResult result) {
  // Nothing goes out after a Drop or a broken pipe.
  if (!connection->writable) return;
  Frame reply;
  reply.kind = FrameKind::kReply;
  reply.wparam = result;
  std::string bytes = EncodeFrame(reply);
  // The peer reads its replies while it waits, so a full socket means a peer
  // that does not wait for them; it is not worth blocking the loop for.
  ssize_t sent = ::send(connection->fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  // Only a full send counts. A short write or EAGAIN would leave half a frame in the stream, so
  // such a connection is dropped below.
  if (sent == static_cast<ssize_t>(bytes.size())) return;
  // The peer has gone away, so the connection is forgotten without a log line.
  if (sent < 0 && (errno == EPIPE || errno == ECONNRESET)) {
    connection->writable = false;
    Forget(connection);
    return;
  }
  Drop(connection, fmt::format("cannot deliver a reply to process {}", connection->peer_pid));
}

void ChannelHub::Drop(const ConnectionPtr& connection, std::string_view reason) {
  LogChannel(fmt::format("{} (process {}); connection closed", reason, connection->peer_pid));
  ::shutdown(connection->fd, SHUT_RDWR);
  connection->writable = false;
  Forget(connection);
}

void ChannelHub::Forget(const ConnectionPtr& connection) {
  // Repeat calls do nothing: the first call nulls target, which also stops the loop in
  // DispatchPending.
  if (!connection->target) return;
  ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, connection->fd, nullptr);
  // Erasing the entry drops the hub's reference; the socket closes with the last ConnectionPtr.
  sources_.erase(connection->key);
  connection->target = nullptr;
}

}  // namespace zv::platform
