#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The control channel between the CRM and the importer: windows that receive
// numbered messages with two integer parameters, found by caption, sent to
// (waiting for the result) or posted to (not waiting). Texts travel as atoms.
//
// Every window is an endpoint of this user's channel directory (see
// channel_directory.h) with a handle that is unique on the machine. Messages
// from one sending thread to one window are handled in the order sent, posts
// and sends alike. A peer of another user is refused. A malformed frame changes
// nothing: it is logged to stderr and that connection is dropped. A message
// number the window has no handler for is logged and ignored; a send of it
// gives 0.
//
// Threads: SendMessage, PostMessage, the text sends, FindWindow and the atom
// functions may be called from any thread. A Window is created, given its
// handlers, renamed and destroyed on the thread of its EventLoop, and is
// destroyed before that loop.
namespace zv::platform {

class ChannelHub;
class EventLoop;

using WindowHandle = std::int64_t;  // 0: no window
using WParam = std::int64_t;
using LParam = std::int64_t;
using LResult = std::int64_t;
using Atom = std::int64_t;  // 0: no atom

inline constexpr std::size_t kMaxAtomChars = 255;

struct Message {
  std::uint32_t id = 0;
  WParam wparam = 0;
  LParam lparam = 0;
};

// A window owned by the event loop passed at construction; its handlers run on
// that loop's thread, one message at a time. A handler that sends a message
// waits inside SendMessage, and meanwhile other messages to this loop's
// windows are handled (as with nested window messages): handlers must expect
// to be re-entered there. A handler may destroy its own window; the result it
// returns still reaches the sender. Destroying the window (its destructor) is
// how it goes away: it is no longer found, and sends to it give 0.
// An exception leaving a handler is logged to stderr; a send then gives 0.
class Window {
 public:
  using Handler = std::function<LResult(const Message&)>;

  // Throws zv::Error when the channel directory cannot be used safely or the
  // endpoint cannot be created.
  Window(EventLoop& loop, std::string caption);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  WindowHandle Handle() const;
  const std::string& Caption() const;
  // Throws zv::Error when the new caption cannot be published.
  void SetCaption(std::string caption);

  // The handler of one message number; a number without a handler is unknown.
  void On(std::uint32_t message_id, Handler handler);

 private:
  struct Impl;
  Impl* impl_;
  friend class EventLoop;
};

// Tells the owner of an event loop that a window, usually of another process,
// has gone away: destroyed, or its process ended however it ended. The watch
// holds a connection to the window that carries no messages; its closing is
// the news. Created and destroyed on the loop's thread, before the loop.
class WindowWatch {
 public:
  // Null when no window has the handle now. Otherwise `gone` runs once, on
  // the loop's thread, when the window goes; possibly while a handler of
  // that loop waits inside SendMessage (see Window), so it should only hand
  // its work to the loop (EventLoop::Invoke). Nothing runs once the watch
  // has been destroyed. Throws zv::Error when the loop cannot watch.
  static std::unique_ptr<WindowWatch> Start(EventLoop& loop, WindowHandle window, std::function<void()> gone);
  ~WindowWatch();
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;

 private:
  WindowWatch(ChannelHub& hub, std::uint64_t key) : hub_(hub), key_(key) {}

  ChannelHub& hub_;
  std::uint64_t key_;
};

// The window of this user whose caption is exactly `caption`; 0 when none.
WindowHandle FindWindow(std::string_view caption);

// Waits until the receiver has handled the message and returns its result. A
// window that does not exist, or goes away before answering, gives 0 at once.
// Called on an event-loop thread, messages sent or posted to that loop's
// windows are handled while it waits, so two processes may send to each other;
// the loop's timers and invoked work wait until the loop runs again. On any
// other thread it simply blocks until the reply comes.
LResult SendMessage(WindowHandle to, std::uint32_t message_id, WParam wparam, LParam lparam);

// Queues the message and returns at once; false when the window does not exist.
bool PostMessage(WindowHandle to, std::uint32_t message_id, WParam wparam, LParam lparam);

// A report text: the text travels as an atom in wParam, its length in
// characters in lParam. A text over kMaxAtomChars characters cannot be an atom:
// the message then carries atom 0 (callers cut texts they want delivered).
LResult SendTextMessage(WindowHandle to, std::uint32_t message_id, std::string_view text);

// A text in lParam as an atom, with a plain wParam (the CRM's file-name message);
// a text over kMaxAtomChars characters travels as atom 0.
LResult SendMessageWithTextInLParam(WindowHandle to, std::uint32_t message_id, WParam wparam, std::string_view text);

// The receiver's side of a text: the text of an atom that arrived with a
// message to this process, and its removal. An unknown atom has no text. Each
// text arrives under a fresh nonzero atom; the table holds at most 16384, and
// when it is full a text arrives as atom 0, so handlers delete what they read.
// Texts are UTF-8; bytes a sender had that are not UTF-8 arrive as "?".
std::optional<std::string> GetAtomName(Atom atom);
void DeleteAtom(Atom atom);

}  // namespace zv::platform
