#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/control_channel.h"
#include "platform/error.h"

// The bytes that travel on a control channel connection. A frame is a 32-bit
// payload length followed by the payload: magic, kind, text slot, text length
// in bytes, message number, wParam, lParam (all in the host's byte order, both
// ends run on one machine) and the text. The length is checked before anything
// else is read, so a peer cannot make us buffer more than one bounded frame.
namespace zv::platform {

enum class FrameKind : std::uint8_t { kPost = 1, kSend = 2, kReply = 3 };

// Which parameter the receiver replaces by the atom of the frame's text.
enum class TextSlot : std::uint8_t { kNone = 0, kWParam = 1, kLParam = 2 };

struct Frame {
  FrameKind kind = FrameKind::kPost;
  TextSlot text_slot = TextSlot::kNone;
  std::uint32_t message_id = 0;
  WParam wparam = 0;  // the result, in a reply
  LParam lparam = 0;
  std::string text;  // valid UTF-8, at most kMaxAtomChars characters
};

inline constexpr std::uint32_t kFrameMagic = 0x4D43565A;  // "ZVCM"
inline constexpr std::size_t kFrameLengthBytes = 4;
inline constexpr std::size_t kFrameHeaderBytes = 28;  // payload without the text
inline constexpr std::size_t kMaxFrameTextBytes = kMaxAtomChars * 4;
inline constexpr std::size_t kMaxFramePayloadBytes = kFrameHeaderBytes + kMaxFrameTextBytes;

class MalformedFrame : public Error {
 public:
  using Error::Error;
  std::string ClassName() const override { return "MalformedFrame"; }
};

std::string EncodeFrame(const Frame& frame);

// Splits received bytes into frames; throws MalformedFrame at the first
// payload that breaks the format, after which the connection is useless.
class FrameReader {
 public:
  void Append(const char* data, std::size_t size);
  std::optional<Frame> Next();
  // Bytes of a frame not yet complete.
  bool HasPartialFrame() const { return !buffer_.empty(); }

 private:
  std::string buffer_;
};

// `text` with every ill-formed UTF-8 sequence replaced by "?".
std::string ValidUtf8(std::string_view text);

}  // namespace zv::platform
