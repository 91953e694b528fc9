#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/channel_frame.h"
#include "platform/control_channel.h"

// Bytes a broken or hostile sender might write on a control channel
// connection, drawn from a seeded random source, and what a window must make
// of them: act on every frame our own decoder reads in them, and close the
// connection when a malformed frame follows.
namespace zv::test {

struct BadBytes {
  std::string kind;  // how they were made, for the failure message
  std::string bytes;
};

// What a window reads in some bytes: the frames it acts on, in order, and
// whether it then closes the connection (a malformed frame, or a reply sent to
// a window) or waits for the rest of a frame.
struct WindowReading {
  std::vector<platform::Frame> frames;
  bool closes = false;
};
WindowReading ReadAsWindow(std::string_view bytes);

class BadFrameSource {
 public:
  // `valid` are the frames changed into bad ones; a reading whose frames
  // `harmless` does not accept all (a message that would end the receiver,
  // say) is drawn again.
  BadFrameSource(std::uint32_t seed, std::vector<platform::Frame> valid,
                 std::function<bool(const platform::Frame&)> harmless);

  // Random bytes; a valid frame with a few bytes changed, or cut short; a
  // valid frame followed by a changed one.
  BadBytes Next();

 private:
  BadBytes Draw();
  std::string Changed(std::string bytes);
  std::string AnyValid();

  std::mt19937 random_;
  std::vector<platform::Frame> valid_;
  std::function<bool(const platform::Frame&)> harmless_;
};

// A text of up to kMaxAtomChars characters, Polish letters among them.
std::string RandomText(std::mt19937& random);

// Writes `bytes` on a fresh connection to the window's socket and checks what
// comes back against ReadAsWindow: one reply per message sent that the window
// acts on, each checked by `check_reply` (the frame sent, the reply's
// result), then the connection closed when the bytes end in a malformed frame.
// When they end in part of a frame, the connection is closed from this side.
void ExpectWindowCopesWith(const std::string& socket_path, const BadBytes& bad,
                           const std::function<void(const platform::Frame&, platform::LResult)>& check_reply);

}  // namespace zv::test
