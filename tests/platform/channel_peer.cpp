// A second process for the control channel tests: one window with the caption
// given as the only argument, answering the messages of channel_peer_protocol.h.
// Prints "ready <handle>" on stdout once the window exists and "handled 0x<id>"
// on stderr for every message it handles.
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "platform/control_channel.h"
#include "platform/event_loop.h"
#include "platform/text.h"
#include "tests/platform/channel_peer_protocol.h"

namespace zv::platform {
namespace {

// Owns the peer's one window and keeps the state its handlers share: the reply window set by
// kSetReplyWindow and the run of numbers checked by kSequence.
class Peer {
 public:
  Peer(EventLoop& loop, const char* caption) : loop_(loop), window_(std::make_unique<Window>(loop, caption)) {
    On(peer::kAdd, [](const Message& m) { return m.wparam + m.lparam; });
    On(peer::kSequence, [this](const Message& m) {
      // Any gap latches out_of_order_, so kSequenceState gives -1 from then on, even if later
      // numbers run on correctly.
      if (m.wparam != last_ + 1) out_of_order_ = true;
      last_ = m.wparam;
      return m.wparam;
    });
    On(peer::kSequenceState, [this](const Message&) { return out_of_order_ ? -1 : last_; });
    On(peer::kSetReplyWindow, [this](const Message& m) {
      reply_window_ = m.lparam;
      return LResult{1};
    });
    On(peer::kEchoText, [this](const Message& m) -> LResult {
      // Atom 0 means the sender put no text. The length it left in lParam comes back negated, so a
      // 300-character text gives -300.
      if (m.wparam == 0) return -m.lparam;
      auto text = TakeAtom(m.wparam);
      if (!text) return -1;
      SendTextMessage(reply_window_, peer::kEchoText, *text);
      return static_cast<LResult>(text::CharCount(*text));
    });
    On(peer::kEchoLParamText, [this](const Message& m) -> LResult {
      auto text = TakeAtom(m.lparam);
      if (!text) return -1;
      SendMessageWithTextInLParam(reply_window_, peer::kEchoLParamText, m.wparam, *text);
      return static_cast<LResult>(text::CharCount(*text));
    });
    On(peer::kAskBack, [this](const Message& m) {
      // The post goes out before the send, so the reply window has kSequence 1 queued ahead of
      // kAdd. For 3 and 4 the result is 7 + 1000 = 1007.
      PostMessage(reply_window_, peer::kSequence, 1, 0);
      return SendMessage(reply_window_, peer::kAdd, m.wparam, m.lparam) + 1000;
    });
    // _exit ends the process at once, without a reply and without running destructors.
    On(peer::kDieWithoutReply, [](const Message&) -> LResult { _exit(0); });
    On(peer::kDestroyWindow, [this](const Message&) {
      // The window is held by pointer, so this handler can destroy its own window and still return
      // a result.
      window_.reset();
      return peer::kDestroyedResult;
    });
    On(peer::kQuit, [this](const Message&) {
      loop_.Quit(0);
      return LResult{0};
    });
  }

  WindowHandle Handle() const { return window_->Handle(); }

 private:
  // Wraps each handler so that every handled message is first logged to stderr; this is the line
  // the tests search for.
  void On(std::uint32_t id, Window::Handler handler) {
    window_->On(id, [id, handler = std::move(handler)](const Message& m) {
      std::fprintf(stderr, "handled 0x%X\n", id);
      return handler(m);
    });
  }

  static std::optional<std::string> TakeAtom(Atom atom) {
    auto text = GetAtomName(atom);
    // Each received atom is deleted once its text has been read.
    DeleteAtom(atom);
    return text;
  }

  EventLoop& loop_;
  std::unique_ptr<Window> window_;
  WindowHandle reply_window_ = 0;
  std::int64_t last_ = 0;
  bool out_of_order_ = false;
};

}  // namespace
}  // namespace zv::platform

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: channel_peer <caption>\n");
    return 2;
  }
  zv::platform::EventLoop loop;
  zv::platform::Peer peer(loop, argv[1]);
  std::printf("ready %lld\n", static_cast<long long>(peer.Handle()));
  // Flushed so the ready line reaches the reader now, rather than whenever a buffer fills.
  std::fflush(stdout);
  // The exit code is whatever Quit was given, so kQuit gives 0.
  return loop.Run();
}
