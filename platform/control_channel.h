#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The control channel between the CRM and the importer: windows that receive
// numbered messages with two integer parameters, found by caption, sent to
// (waiting for the result) or posted to (not waiting). Texts travel as atoms.
//
// Every window is an endpoint of this user's channel directory with a handle that
// is unique on the machine. Messages from one sending thread to one window are
// handled in the order sent, posts and sends alike. A peer of another user is
// refused. A malformed frame changes nothing: it is logged to stderr and that
// connection is dropped. A message number the window has no handler for is
// logged and ignored; a send of it gives 0.
namespace zv::platform {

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

// A window owned by the event loop of the thread that created it; its handlers
// run on that thread, one message at a time.
class Window {
 public:
  using Handler = std::function<LResult(const Message&)>;

  Window(EventLoop& loop, std::string caption);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  WindowHandle Handle() const;
  const std::string& Caption() const;
  void SetCaption(std::string caption);

  // The handler of one message number; a number without a handler is unknown.
  void On(std::uint32_t message_id, Handler handler);

 private:
  struct Impl;
  Impl* impl_;
  friend class EventLoop;
};

// The window of this user whose caption is exactly `caption`; 0 when none.
WindowHandle FindWindow(std::string_view caption);

// Waits until the receiver has handled the message and returns its result. A
// window that does not exist, or goes away before answering, gives 0 at once.
// Called on an event-loop thread, messages sent to that thread's windows are
// handled while it waits, so two processes may send to each other.
LResult SendMessage(WindowHandle to, std::uint32_t message_id, WParam wparam, LParam lparam);

// Queues the message and returns at once; false when the window does not exist.
bool PostMessage(WindowHandle to, std::uint32_t message_id, WParam wparam, LParam lparam);

// A report text: the text travels as an atom in wParam, its length in
// characters in lParam. A text over kMaxAtomChars characters cannot be an atom:
// the message then carries atom 0 (callers cut texts they want delivered).
LResult SendTextMessage(WindowHandle to, std::uint32_t message_id, std::string_view text);

// A text in lParam as an atom, with a plain wParam (the CRM's file-name message).
LResult SendMessageWithTextInLParam(WindowHandle to, std::uint32_t message_id, WParam wparam,
                                    std::string_view text);

// The receiver's side of a text: the text of an atom that arrived with a
// message to this process, and its removal. An unknown atom has no text.
std::optional<std::string> GetAtomName(Atom atom);
void DeleteAtom(Atom atom);

}  // namespace zv::platform
