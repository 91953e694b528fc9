// The sending side of the control channel: one connection per sending thread
// and target window, so that the window handles the thread's messages in the
// order they were sent.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "platform/channel_directory.h"
#include "platform/channel_frame.h"
#include "platform/channel_hub.h"
#include "platform/control_channel.h"
#include "platform/diagnostics.h"
#include "platform/text.h"

namespace zv::platform {
namespace {

void LogChannel(std::string_view what) { LogProblem("control channel", what); }

class Outgoing {
 public:
  // A connection to the window; null when no window of this user has the handle.
  static std::shared_ptr<Outgoing> Open(WindowHandle to);

  explicit Outgoing(int fd) : fd_(fd) {}
  ~Outgoing() { ::close(fd_); }
  Outgoing(const Outgoing&) = delete;
  Outgoing& operator=(const Outgoing&) = delete;

  // False once the window has closed the connection.
  bool Usable() const;
  bool Write(const std::string& bytes);
  // The result of the message just sent; none when the window went away or
  // answered with something that is not a reply.
  std::optional<LResult> AwaitReply();

 private:
  int fd_;
  FrameReader reader_;
};

std::shared_ptr<Outgoing> Outgoing::Open(WindowHandle to) {
  int fd = ConnectToEndpoint(to);
  return fd < 0 ? nullptr : std::make_shared<Outgoing>(fd);
}

bool Outgoing::Usable() const {
  pollfd state{fd_, POLLRDHUP, 0};
  return ::poll(&state, 1, 0) == 0;
}

bool Outgoing::Write(const std::string& bytes) {
  std::string_view rest = bytes;
  while (!rest.empty()) {
    ssize_t written = ::send(fd_, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::optional<LResult> Outgoing::AwaitReply() {
  // On a loop's thread, messages for that loop's windows are handled while we
  // wait: the window we wait for may be sending to one of them right now.
  ChannelHub* hub = ChannelHub::OfCurrentThread();
  for (;;) {
    // A nested send on this connection may have read our reply already.
    try {
      if (auto frame = reader_.Next()) {
        if (frame->kind == FrameKind::kReply) return frame->wparam;
        LogChannel("a window answered with something that is not a reply; connection closed");
        return std::nullopt;
      }
    } catch (const MalformedFrame& e) {
      LogChannel(std::string("malformed reply: ") + e.what() + "; connection closed");
      return std::nullopt;
    }
    pollfd waits[2] = {{fd_, POLLIN, 0}, {hub ? hub->PollFd() : -1, POLLIN, 0}};
    if (::poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      LogChannel(std::string("waiting for a reply failed: ") + std::strerror(errno));
      return std::nullopt;
    }
    if (waits[1].revents != 0) hub->Pump();
    if (waits[0].revents == 0) continue;
    char buffer[512];
    ssize_t received = ::recv(fd_, buffer, sizeof(buffer), MSG_DONTWAIT);
    if (received > 0) {
      reader_.Append(buffer, static_cast<std::size_t>(received));
    } else if (received == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      return std::nullopt;
    }
  }
}

thread_local std::unordered_map<WindowHandle, std::shared_ptr<Outgoing>> connections;

void Forget(WindowHandle to, const std::shared_ptr<Outgoing>& connection) {
  auto found = connections.find(to);
  if (found != connections.end() && found->second == connection) connections.erase(found);
}

// Delivers the frame; for a send, waits for the result. None when the window
// does not exist or went away before answering.
std::optional<LResult> Deliver(WindowHandle to, const Frame& frame) {
  if (to <= 0) return std::nullopt;
  std::string bytes = EncodeFrame(frame);
  // A kept connection may have been closed by the window since; it gets one
  // more try on a new connection.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::shared_ptr<Outgoing> connection;
    auto kept = connections.find(to);
    bool reused = kept != connections.end();
    if (reused) {
      connection = kept->second;
      if (!connection->Usable()) {
        connections.erase(kept);
        connection = nullptr;
        reused = false;
      }
    }
    if (!connection) {
      connection = Outgoing::Open(to);
      if (!connection) return std::nullopt;
      connections[to] = connection;
    }
    if (connection->Write(bytes)) {
      if (frame.kind == FrameKind::kPost) return 0;
      auto result = connection->AwaitReply();
      if (!result) Forget(to, connection);
      return result;
    }
    Forget(to, connection);
    if (!reused) return std::nullopt;
  }
  return std::nullopt;
}

Frame MessageFrame(FrameKind kind, std::uint32_t message_id, WParam wparam, LParam lparam) {
  Frame frame;
  frame.kind = kind;
  frame.message_id = message_id;
  frame.wparam = wparam;
  frame.lparam = lparam;
  return frame;
}

// Puts the text into the frame when it fits an atom; otherwise the parameter
// stays 0, the receiver's "no atom".
void AttachText(Frame& frame, TextSlot slot, std::string text) {
  if (text::CharCount(text) > kMaxAtomChars) return;
  frame.text_slot = slot;
  frame.text = std::move(text);
}

}  // namespace

LResult SendMessage(WindowHandle to, std::uint32_t message_id, WParam wparam, LParam lparam) {
  return Deliver(to, MessageFrame(FrameKind::kSend, message_id, wparam, lparam)).value_or(0);
}

bool PostMessage(WindowHandle to, std::uint32_t message_id, WParam wparam, LParam lparam) {
  return Deliver(to, MessageFrame(FrameKind::kPost, message_id, wparam, lparam)).has_value();
}

LResult SendTextMessage(WindowHandle to, std::uint32_t message_id, std::string_view text) {
  std::string valid = ValidUtf8(text);
  auto length = static_cast<LParam>(text::CharCount(valid));
  Frame frame = MessageFrame(FrameKind::kSend, message_id, 0, length);
  AttachText(frame, TextSlot::kWParam, std::move(valid));
  return Deliver(to, frame).value_or(0);
}

LResult SendMessageWithTextInLParam(WindowHandle to, std::uint32_t message_id, WParam wparam, std::string_view text) {
  Frame frame = MessageFrame(FrameKind::kSend, message_id, wparam, 0);
  AttachText(frame, TextSlot::kLParam, ValidUtf8(text));
  return Deliver(to, frame).value_or(0);
}

}  // namespace zv::platform
