#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "platform/channel_frame.h"
#include "platform/control_channel.h"

// The receiving side of the control channel for one event loop: the listening
// sockets of its windows and the connections accepted on them. Everything here
// runs on the loop's thread.
namespace zv::platform {

// What the hub needs of a window.
class MessageTarget {
 public:
  virtual ~MessageTarget() = default;
  // A copy of the handler of a message number; empty when there is none. The
  // hub calls the copy, so a handler may destroy its own window.
  virtual Window::Handler HandlerFor(std::uint32_t message_id) const = 0;
};

class ChannelHub {
 public:
  ChannelHub();
  ~ChannelHub();
  ChannelHub(const ChannelHub&) = delete;
  ChannelHub& operator=(const ChannelHub&) = delete;

  // Readable while a connection or a message waits.
  int PollFd() const { return epoll_fd_; }
  // Handles whatever is ready now, without waiting. Handlers may send
  // messages, and the wait for their replies pumps this hub again.
  void Pump();

  void AddWindow(int listen_fd, MessageTarget* target);
  // Stops listening for the window and forgets its connections; a reply to a
  // message being handled still goes out.
  void RemoveWindow(const MessageTarget* target);

  // Watches `fd`, a connection of ours to a window: `gone` runs (from Pump)
  // once that window's side closes it, that is when the window is destroyed
  // or its process ends. The hub takes the socket; the key ends the watch.
  std::uint64_t AddWatch(int fd, std::function<void()> gone);
  void RemoveWatch(std::uint64_t key);

  // The hub whose loop belongs to the calling thread, or null.
  static ChannelHub* OfCurrentThread();
  static void BindToCurrentThread(ChannelHub* hub);

 private:
  struct Connection;
  using ConnectionPtr = std::shared_ptr<Connection>;
  struct Watch;
  using WatchPtr = std::shared_ptr<Watch>;
  // A listening socket (no connection and no watch), an accepted connection,
  // or a watched connection to another window.
  struct Source {
    int fd = -1;
    MessageTarget* target = nullptr;
    ConnectionPtr connection;
    WatchPtr watch;
  };

  void Accept(int listen_fd, MessageTarget* target);
  void Read(const ConnectionPtr& connection);
  void DispatchPending(const ConnectionPtr& connection);
  void Dispatch(const ConnectionPtr& connection, Frame frame);
  void Reply(const ConnectionPtr& connection, LResult result);
  // Logs the fault and cuts the connection off: the peer sees it closed at once.
  void Drop(const ConnectionPtr& connection, std::string_view reason);
  void Forget(const ConnectionPtr& connection);
  // Drains what the watched connection holds; tells when it is closed.
  void CheckWatch(std::uint64_t key, const WatchPtr& watch);

  int epoll_fd_ = -1;
  std::uint64_t next_key_ = 1;
  std::unordered_map<std::uint64_t, Source> sources_;
};

}  // namespace zv::platform
