/*
 * Gives each Window a listening Unix socket at its endpoint path, registers it with the loop's
 * ChannelHub as the MessageTarget for that socket, and publishes its caption in the channel
 * directory; the hub then looks up handlers through HandlerFor. WindowWatch connects to another
 * window's endpoint and hands the socket to the same hub, keeping only the key it needs to end the
 * watch on destruction. FindWindow and the atom functions pass straight through to the directory
 * and the process atom table.
 */
#include "platform/control_channel.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "platform/atom_table.h"
#include "platform/channel_directory.h"
#include "platform/channel_hub.h"
#include "platform/diagnostics.h"
#include "platform/error.h"
#include "platform/event_loop_impl.h"

namespace zv::platform {
namespace {

int ListenAt(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) throw Error(std::string("cannot create window socket: ") + std::strerror(errno));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path starts zeroed, so copying at most one byte less than its size keeps it
  // NUL-terminated; a longer path is cut short.
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  // A leftover of an ended process whose id this process now has.
  ::unlink(path.c_str());
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    // The message is built before close and unlink, which may overwrite errno.
    std::string message = "cannot listen at " + path + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(path.c_str());
    throw Error(message);
  }
  return fd;
}

}  // namespace

struct Window::Impl : MessageTarget {
  Impl(ChannelHub& owner, std::string window_caption)
      : hub(owner),
        dir(RuntimeDirectory()),
        handle(NewWindowHandle()),
        caption(std::move(window_caption)),
        listen_fd(ListenAt(EndpointPath(dir, handle))) {
    // A throwing constructor runs no destructor, so a failure to register or publish is undone
    // here through Close before the error is rethrown.
    try {
      hub.AddWindow(listen_fd, this);
      PublishCaption(dir, handle, caption);
    } catch (...) {
      Close();
      throw;
    }
  }
  ~Impl() override { Close(); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  Handler HandlerFor(std::uint32_t message_id) const override {
    auto found = handlers.find(message_id);
    return found == handlers.end() ? Handler() : found->second;
  }

  // The endpoint leaves the directory first, then the hub stops polling the socket, and only then
  // is the descriptor closed, so the hub never polls a closed one.
  void Close() {
    RemoveEndpoint(dir, handle);
    hub.RemoveWindow(this);
    ::close(listen_fd);
  }

  ChannelHub& hub;
  std::string dir;
  WindowHandle handle;
  std::string caption;
  int listen_fd;
  std::unordered_map<std::uint32_t, Handler> handlers;
};

Window::Window(EventLoop& loop, std::string caption) : impl_(new Impl(loop.impl_->hub, std::move(caption))) {}

Window::~Window() { delete impl_; }

WindowHandle Window::Handle() const { return impl_->handle; }

const std::string& Window::Caption() const { return impl_->caption; }

void Window::SetCaption(std::string caption) {
  // Publishing first means a failure throws with impl_->caption unchanged.
  PublishCaption(impl_->dir, impl_->handle, caption);
  impl_->caption = std::move(caption);
}

void Window::On(std::uint32_t message_id, Handler handler) { impl_->handlers[message_id] = std::move(handler); }

std::unique_ptr<WindowWatch> WindowWatch::Start(EventLoop& loop, WindowHandle window, std::function<void()> gone) {
  // A handle of 0 or below names no window, and a failed connect means no window has it now; both
  // give null without involving the hub.
  if (window <= 0) return nullptr;
  int fd = ConnectToEndpoint(window);
  if (fd < 0) return nullptr;
  ChannelHub& hub = loop.impl_->hub;
  return std::unique_ptr<WindowWatch>(new WindowWatch(hub, hub.AddWatch(fd, std::move(gone))));
}

WindowWatch::~WindowWatch() { hub_.RemoveWatch(key_); }

WindowHandle FindWindow(std::string_view caption) {
  try {
    return FindEndpoint(RuntimeDirectory(), caption);
  } catch (const Error& e) {
    LogProblem("control channel", e.what());
    return 0;
  }
}

std::optional<std::string> GetAtomName(Atom atom) { return AtomTable::Process().Name(atom); }

void DeleteAtom(Atom atom) { AtomTable::Process().Delete(atom); }

}  // namespace zv::platform
